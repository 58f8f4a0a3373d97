// Written by payload/make_archive.py from the data it also writes
// into moduleinfo.json; do not edit.
#ifndef QUORVEL_PLUGIN_PLUGIN_INFO_H_
#define QUORVEL_PLUGIN_PLUGIN_INFO_H_

#include <cstdint>

namespace quorvel::info {

constexpr char kVendor[] = "Quorvel Audio";
constexpr char kUrl[] = "https://www.quorvel.example";
constexpr char kEmail[] = "mailto:support@quorvel.example";
constexpr char kVersion[] = "1.1.7";
constexpr char kSdkVersion[] = "VST 3.7.9";
constexpr std::int32_t kFactoryFlags = 16;

constexpr unsigned char kProcessorCid[16] = {0x5A, 0x3C, 0x91, 0xE0, 0x4B, 0x7D, 0x4F, 0x28, 0xA1, 0xC6, 0xE9, 0x3D, 0x27, 0xB0, 0xF4, 0x51};
constexpr char kProcessorCategory[] = "Audio Module Class";
constexpr char kProcessorName[] = "Quorvel";
constexpr char kProcessorSubCategories[] = "Fx|Modulation";
constexpr std::uint32_t kProcessorFlags = 1;

constexpr unsigned char kControllerCid[16] = {0xC8, 0x1F, 0x04, 0xD9, 0xE2, 0xA5, 0x4B, 0x6F, 0x9D, 0x37, 0xA0, 0xE5, 0xB6, 0xC2, 0xF7, 0x18};
constexpr char kControllerCategory[] = "Component Controller Class";
constexpr char kControllerName[] = "QuorvelController";
constexpr char kControllerSubCategories[] = "";
constexpr std::uint32_t kControllerFlags = 0;

}  // namespace quorvel::info

#endif  // QUORVEL_PLUGIN_PLUGIN_INFO_H_
