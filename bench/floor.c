/*
 * floor: the least work a GMime program does to read what postsifter reads.
 *
 * For one file, or every regular file of a directory, it parses the message,
 * reads the six address lists (the name and address of every entry) and
 * transfer-decodes every leaf part into a memory stream. No model is built
 * and no report printed; one summary line goes to standard error so that the
 * work cannot be skipped.
 *
 *   plico_floor FILE|DIRECTORY
 */
#include <gmime/gmime.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* Running totals over every file analysed. They are printed only in the final summary line. */
static unsigned long long total_bytes;
static unsigned long long total_chars;
static unsigned long total_parts;

/* Adds the length of each entry's display name and, for a mailbox, of its address. A group adds
   only its name, and a null list adds nothing. */
static void read_addresses(InternetAddressList *list)
{
    if (!list)
        return;
    int count = internet_address_list_length(list);
    for (int i = 0; i < count; i++) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        const char *name = internet_address_get_name(address);
        if (name)
            total_chars += strlen(name);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char *addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
            if (addr)
                total_chars += strlen(addr);
        }
    }
}

/* Counts every leaf part, even one without content, then writes the content through its data
   wrapper into a memory stream and adds the stream's byte count. */
static void decode_leaf(GMimePart *part)
{
    GMimeDataWrapper *wrapper = g_mime_part_get_content(part);
    total_parts++;
    if (!wrapper)
        return;
    GMimeStream *stream = g_mime_stream_mem_new();
    g_mime_data_wrapper_write_to_stream(wrapper, stream);
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (bytes)
        total_bytes += bytes->len;
    g_object_unref(stream);
}

/* Recurses depth first into multiparts and decodes plain parts. An object that is neither a
   multipart nor a part, such as an attached message, adds nothing. */
static void walk(GMimeObject *object)
{
    if (!object)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; i++)
            walk(g_mime_multipart_get_part(multipart, i));
    } else if (GMIME_IS_PART(object)) {
        decode_leaf(GMIME_PART(object));
    }
}

/* Returns 1 when the file cannot be opened or parsed into a message, otherwise 0; main adds the
   result straight to the failure count. */
static int analyse(const char *path)
{
    GMimeStream *stream = g_mime_stream_file_open(path, "r", NULL);
    if (!stream)
        return 1;
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, NULL);
    g_object_unref(parser);
    g_object_unref(stream);
    if (!message)
        return 1;

    read_addresses(g_mime_message_get_from(message));
    read_addresses(g_mime_message_get_sender(message));
    read_addresses(g_mime_message_get_to(message));
    read_addresses(g_mime_message_get_cc(message));
    read_addresses(g_mime_message_get_bcc(message));
    read_addresses(g_mime_message_get_reply_to(message));
    walk(g_mime_message_get_mime_part(message));

    g_object_unref(message);
    return 0;
}

int main(int argc, char **argv)
{
    /* Status 2 marks a usage or access problem, apart from status 1 for failed files. */
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE|DIRECTORY\n", argv[0]);
        return 2;
    }
    g_mime_init();

    const char *target = argv[1];
    struct stat info;
    if (stat(target, &info) != 0) {
        perror(target);
        return 2;
    }

    unsigned long files = 0, failures = 0;
    if (S_ISDIR(info.st_mode)) {
        DIR *dir = opendir(target);
        if (!dir) {
            perror(target);
            return 2;
        }
        struct dirent *entry;
        /* Every entry, including "." and "..", is passed to stat, and only regular files are
           analysed, so subdirectories are never entered. */
        while ((entry = readdir(dir)) != NULL) {
            /* Room for the directory, the slash and the terminating NUL: "mail" and "a.eml" give 4
               + 5 + 2 = 11 bytes for the ten characters of "mail/a.eml". */
            size_t length = strlen(target) + strlen(entry->d_name) + 2;
            char *path = malloc(length);
            snprintf(path, length, "%s/%s", target, entry->d_name);
            if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) {
                files++;
                failures += (unsigned long) analyse(path);
            }
            free(path);
        }
        closedir(dir);
    } else {
        files = 1;
        failures = (unsigned long) analyse(target);
    }

    fprintf(stderr, "files %lu, failed %lu, leaf parts %lu, decoded bytes %llu, address chars %llu\n",
            files, failures, total_parts, total_bytes, total_chars);
    g_mime_shutdown();
    /* Any failed file makes the status 1. */
    return failures ? 1 : 0;
}
