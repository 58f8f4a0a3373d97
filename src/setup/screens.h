#ifndef QUORVEL_SETUP_SCREENS_H_
#define QUORVEL_SETUP_SCREENS_H_

#include <string>
#include <string_view>

inline constexpr std::string_view kProductTitle = "Quorvel 1.1.7 Setup Utility";
inline constexpr std::string_view kMakerAddress = "https://www.quorvel.example";

// The end-user licence agreement shown before anything is installed.
extern const std::string_view agreementText;

// `text` with every run of characters other than ASCII letters and digits
// removed.
std::string normalizeAnswer(const std::string& text);

// Whether `answer`, as typed at the agreement prompt, accepts the agreement.
bool isAcceptedAnswer(const std::string& answer);

#endif  // QUORVEL_SETUP_SCREENS_H_
