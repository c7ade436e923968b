/*
 * Pulls plain text out of an RTF string in one left-to-right pass, returning nothing unless it
 * starts with "{\rtf". A stack of skip flags follows brace groups: each '{' pushes a copy of its
 * parent's flag, and each '}' pops, never below the root. Destination words and "\*" mark the
 * current group skipped until its brace closes. Paragraph and line words become newlines, tab a
 * tab, escaped characters themselves and hex escapes Latin-1 characters. Other control words
 * vanish.
 */
#include "ui/RtfText.h"

#include <cctype>
#include <vector>

namespace orv {

std::optional<QString> RtfToPlainText(const std::string& rtf)
{
    if (rtf.rfind("{\\rtf", 0) != 0)
        return std::nullopt;
    QString out;
    // Per group: whether its text is skipped (tables, pictures, "\*" destinations).
    std::vector<bool> skip{false};
    size_t i = 0;
    const size_t n = rtf.size();
    while (i < n) {
        const char c = rtf[i];
        if (c == '{') {
            skip.push_back(skip.back());
            ++i;
        } else if (c == '}') {
            // An unmatched '}' leaves the root, so back() stays valid.
            if (skip.size() > 1)
                skip.pop_back();
            ++i;
        } else if (c == '\\') {
            ++i;
            // A trailing lone backslash ends the scan.
            if (i >= n)
                break;
            const char e = rtf[i];
            if (e == '\\' || e == '{' || e == '}') {
                if (!skip.back())
                    out += QChar(e);
                ++i;
            } else if (e == '\'') {
                if (i + 2 < n) {
                    const std::string hex = rtf.substr(i + 1, 2);
                    char* end = nullptr;
                    const long v = std::strtol(hex.c_str(), &end, 16);
                    // The end check requires both characters to be hex: "\'e9" gives 0xE9. The
                    // three characters are skipped even when invalid.
                    if (!skip.back() && end && *end == '\0')
                        out += QChar::fromLatin1(static_cast<char>(v));
                }
                i += 3;
            } else if (e == '*') {
                // Nested groups opened later inherit the flag.
                skip.back() = true;
                ++i;
            } else if (std::isalpha(static_cast<unsigned char>(e))) {
                size_t j = i;
                while (j < n && std::isalpha(static_cast<unsigned char>(rtf[j])))
                    ++j;
                const std::string word = rtf.substr(i, j - i);
                // Skips an optional parameter, maybe negative: "\fs-24 " yields word "fs". One
                // delimiting space is consumed below.
                if (j < n && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) {
                    ++j;
                    while (j < n && std::isdigit(static_cast<unsigned char>(rtf[j])))
                        ++j;
                }
                if (j < n && rtf[j] == ' ')
                    ++j;
                i = j;
                // Skipping starts here; text already emitted in this group stays.
                if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
                    word == "pict" || word == "header" || word == "footer")
                    skip.back() = true;
                else if (!skip.back() && (word == "par" || word == "line"))
                    out += QLatin1Char('\n');
                else if (!skip.back() && word == "tab")
                    out += QLatin1Char('\t');
            } else {
                ++i; // control symbol such as "\~" or "\-"
            }
        } else {
            // Raw line breaks in RTF source are formatting, not text.
            if (!skip.back() && c != '\r' && c != '\n')
                out += QChar::fromLatin1(c);
            ++i;
        }
    }
    // Also strips leading and trailing newlines from par words.
    return out.trimmed();
}

} // namespace orv
