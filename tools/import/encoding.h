#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// The two encodings the classifier is published in, and the text of each as the UTF-8 that the
// database keeps.
namespace csvimport {

enum class Encoding { Utf8, Windows1251 };

[[nodiscard]] QString encodingName(Encoding encoding);

[[nodiscard]] bool isValidUtf8(std::string_view bytes);

[[nodiscard]] inline bool isAscii(std::string_view bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Converts Windows-1251 text to UTF-8. Returns false at the one byte the code page leaves
// undefined (0x98) and sets badOffset to its position.
[[nodiscard]] bool windows1251ToUtf8(std::string_view bytes, std::string &out, std::size_t *badOffset = nullptr);

} // namespace csvimport
