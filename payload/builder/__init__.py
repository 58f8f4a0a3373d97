"""Builds the sample Quorvel VST3 bundle, one module per job; make_archive.py
beside this folder is the command that runs them.

  identity.py     who the plug-in is: version, vendor, class ids
  panel.py        the panel's size, colours and knob places, shared by the
                  pictures and the layout
  png.py          PNG encoding
  pictures.py     the editor's pictures: the drawings and the PICTURES table
  layout.py       the panel's layout table; writes editor.uidesc and
                  plugin/editor/layout.h
  module_info.py  writes moduleinfo.json and plugin_info.h
  module.py       compiles the plug-in's sources and pads the shared object
  packing.py      packs everything into the fixed-size tar archive
"""
