#pragma once

#include <QString>

#include <memory>

class MimePart;

namespace plico {

/**
 * The body lookup of MimeMessage: depth-first from part, the first part
 * whose content type begins with mimeType (case-sensitive). part itself
 * answers even with empty content; below it, parts with empty content are
 * passed over. Null when none. Internal to libplico, not exported.
 */
std::shared_ptr<MimePart> findFirstBodyPart(const std::shared_ptr<MimePart>& part, const QString& mimeType);

} // namespace plico
