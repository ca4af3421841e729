#pragma once

#include <QString>

/**
 * Makes text taken from a message or the file system safe to print on a
 * terminal: C0 controls (but TAB) become their Unicode control pictures,
 * DEL becomes U+2421, C1 controls become U+FFFD, and the bidirectional
 * overrides and isolates become visible "<U+202E>" text. Any other text
 * comes back unchanged.
 */
namespace TerminalText {

QString sanitize(const QString& text);

/** True when sanitize() would change text. */
bool needsSanitizing(const QString& text);

} // namespace TerminalText
