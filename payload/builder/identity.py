"""Who the plug-in is: its version, vendor and classes, as moduleinfo.json,
plugin_info.h and the editor's title give them."""

VERSION = "1.1.7"
VENDOR = "Quorvel Audio"
URL = "https://www.quorvel.example"
EMAIL = "mailto:support@quorvel.example"
SDK_VERSION = "VST 3.7.9"
FACTORY_FLAGS = 16  # Unicode
PROCESSOR = {"CID": "5A3C91E04B7D4F28A1C6E93D27B0F451",
             "Category": "Audio Module Class", "Name": "Quorvel",
             "Sub Categories": ["Fx", "Modulation"], "Class Flags": 1}
CONTROLLER = {"CID": "C81F04D9E2A54B6F9D37A0E5B6C2F718",
              "Category": "Component Controller Class",
              "Name": "QuorvelController", "Sub Categories": [],
              "Class Flags": 0}
