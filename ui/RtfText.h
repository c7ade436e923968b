#pragma once
#include <QString>

#include <optional>
#include <string>

namespace orv {

// The text of a rich-text (RTF) document, paragraphs as lines; formatting,
// font and colour tables and hidden destinations are dropped. Nothing when
// the bytes are not a rich-text document.
std::optional<QString> RtfToPlainText(const std::string& rtf);

} // namespace orv
