/*
 * Lists the .eml files under a directory with a depth-first walk over a stack of frames, each
 * frame holding one directory's names read in full. The walk runs in two passes: the first yields
 * files whose whole path decodes as UTF-8, and the second yields the rest. An unreadable directory
 * is reported in the pass that matches its own name. The constructor runs both passes once, only
 * to count, then rewinds; next() streams the first pass and restarts the stack for the second when
 * the first ends.
 */
#include "DirectoryWalk.h"

#include "DirectoryEntries.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool hasMessageExtension(const QByteArray& name)
{
    return name.size() >= 4 && name.right(4).toLower() == ".eml";
}

} // namespace

DirectoryWalk::DirectoryWalk(const QString& directory, bool recursive)
    : m_directory(directory)
    , m_recursive(recursive)
{
    Entry entry;
    // Counting runs both passes through step() exactly as next() will, so count() matches what
    // next() yields if the tree does not change.
    for (const bool undecodablePass : {false, true}) {
        m_undecodablePass = undecodablePass;
        restart();
        while (step(&entry, undecodablePass))
            ++m_count;
    }
    // Rewinds to the first pass for next().
    m_undecodablePass = false;
    restart();
}

QList<Entry> DirectoryWalk::list(const QString& directory, bool recursive)
{
    DirectoryWalk walk(directory, recursive);
    QList<Entry> entries;
    Entry entry;
    while (walk.next(&entry))
        entries.append(entry);
    return entries;
}

void DirectoryWalk::restart()
{
    m_stack.clear();
    Frame top;
    top.path = QFile::encodeName(m_directory);
    top.text = m_directory;
    m_stack.append(top);
}

bool DirectoryWalk::next(Entry* entry)
{
    if (step(entry, m_undecodablePass))
        return true;
    // Once the second pass has ended, the walk is over and further calls keep returning false.
    if (m_undecodablePass)
        return false;
    m_undecodablePass = true;
    restart();
    return step(entry, true);
}

bool DirectoryWalk::step(Entry* entry, bool undecodablePass)
{
    while (!m_stack.isEmpty()) {
        Frame& frame = m_stack.last();
        if (!frame.opened) {
            frame.opened = true;
            DIR* dir = ::opendir(frame.path.constData());
            if (!dir) {
                const int error = errno;
                // A failed directory is reported only in the pass matching its own flag, so it
                // appears once across both passes; the other pass drops the frame silently.
                const bool mine = frame.undecodable == undecodablePass;
                const QString text = frame.text;
                m_stack.removeLast();
                if (!mine)
                    continue;
                *entry = DirectoryEntries::unreadable(text, error);
                return true;
            }
            while (const dirent* item = ::readdir(dir)) {
                // Hidden entries, "." and ".." included, are not listed.
                if (item->d_name[0] == '.')
                    continue;
                frame.names.append(QByteArray(item->d_name));
                frame.types.append(item->d_type);
            }
            ::closedir(dir);
        }
        if (frame.next >= frame.names.size()) {
            m_stack.removeLast();
            continue;
        }
        const qsizetype i = frame.next++;
        const QByteArray name = frame.names.at(i);
        const QByteArray childPath = DirectoryEntries::join(frame.path, name);
        const QString decodedName = QFile::decodeName(name);
        // A name counts as undecodable when decoding it and re-encoding it to UTF-8 does not give
        // back its bytes, and the flag passes down to everything below it.
        const bool undecodable = frame.undecodable || decodedName.toUtf8() != name;
        unsigned char type = frame.types.at(i);
        // Some file systems leave the type unknown; lstat settles it without following links, and
        // an entry that vanished in the meantime is skipped.
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::lstat(childPath.constData(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode)   ? DT_DIR
                   : S_ISLNK(info.st_mode) ? DT_LNK
                   : S_ISREG(info.st_mode) ? DT_REG
                                           : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            // Below a name that is not UTF-8 everything is undecodable: the
            // first pass has nothing to find there.
            if (m_recursive && (undecodablePass || !undecodable)) {
                Frame child;
                child.path = childPath;
                child.text = DirectoryEntries::join(frame.text, decodedName);
                child.undecodable = undecodable;
                m_stack.append(child); // frame is not used after this
            }
            continue;
        }
        // Files are yielded only in their own pass.
        if (undecodable != undecodablePass || !hasMessageExtension(name))
            continue;
        if (type == DT_LNK) {
            // A link counts when it leads to a regular file.
            struct stat info;
            if (::stat(childPath.constData(), &info) != 0 || !S_ISREG(info.st_mode))
                continue;
        } else if (type != DT_REG) {
            continue;
        }
        *entry = Entry();
        entry->path = DirectoryEntries::join(frame.text, decodedName);
        return true;
    }
    return false;
}
