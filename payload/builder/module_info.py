"""What the bundle's moduleinfo.json says about the plug-in, and the header
plugin_info.h that gives the plug-in the same facts, both from identity.py."""

from .identity import (CONTROLLER, EMAIL, FACTORY_FLAGS, PROCESSOR,
                       SDK_VERSION, URL, VENDOR, VERSION)


def module_info():
    """The bundle's moduleinfo.json."""
    def quoted(items):
        return "[" + ", ".join(f'"{i}"' for i in items) + "]"

    def described(c):
        return f"""    {{
      "CID": "{c["CID"]}",
      "Category": "{c["Category"]}",
      "Name": "{c["Name"]}",
      "Vendor": "{VENDOR}",
      "Version": "{VERSION}",
      "SDKVersion": "{SDK_VERSION}",
      "Sub Categories": {quoted(c["Sub Categories"])},
      "Class Flags": {c["Class Flags"]},
      "Cardinality": 2147483647,
      "Snapshots": []
    }}"""

    unicode = "true" if FACTORY_FLAGS & 16 else "false"
    return f"""{{
  "Name": "Quorvel",
  "Version": "{VERSION}",
  "Factory Info": {{
    "Vendor": "{VENDOR}",
    "URL": "{URL}",
    "E-Mail": "{EMAIL}",
    "Flags": {{
      "Unicode": {unicode},
      "Classes Discardable": false,
      "Component Non Discardable": false
    }}
  }},
  "Compatibility": [],
  "Classes": [
{described(PROCESSOR)},
{described(CONTROLLER)}
  ]
}}
""".encode()


def plugin_info_header():
    """The plug-in's own copy of what moduleinfo.json says about it."""
    def cid_bytes(cid):
        return ", ".join(f"0x{cid[i:i + 2]}" for i in range(0, 32, 2))

    lines = [
        "// Written by payload/make_archive.py from the data it also writes",
        "// into moduleinfo.json; do not edit.",
        "#ifndef QUORVEL_PLUGIN_PLUGIN_INFO_H_",
        "#define QUORVEL_PLUGIN_PLUGIN_INFO_H_",
        "",
        "#include <cstdint>",
        "",
        "namespace quorvel::info {",
        "",
        f'constexpr char kVendor[] = "{VENDOR}";',
        f'constexpr char kUrl[] = "{URL}";',
        f'constexpr char kEmail[] = "{EMAIL}";',
        f'constexpr char kVersion[] = "{VERSION}";',
        f'constexpr char kSdkVersion[] = "{SDK_VERSION}";',
        f"constexpr std::int32_t kFactoryFlags = {FACTORY_FLAGS};",
    ]
    for prefix, c in (("Processor", PROCESSOR), ("Controller", CONTROLLER)):
        lines += [
            "",
            f"constexpr unsigned char k{prefix}Cid[16] = {{{cid_bytes(c['CID'])}}};",
            f'constexpr char k{prefix}Category[] = "{c["Category"]}";',
            f'constexpr char k{prefix}Name[] = "{c["Name"]}";',
            f'constexpr char k{prefix}SubCategories[] = '
            f'"{"|".join(c["Sub Categories"])}";',
            f"constexpr std::uint32_t k{prefix}Flags = {c['Class Flags']};",
        ]
    lines += ["", "}  // namespace quorvel::info", "",
              "#endif  // QUORVEL_PLUGIN_PLUGIN_INFO_H_", ""]
    return "\n".join(lines).encode()
