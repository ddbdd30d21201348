/*
 * Lets libzip read an archive through a ReadFile by way of a callback source. ReadZipMember opens
 * the archive on that source, picks the first requested name it finds and inflates it in chunks.
 * Callback answers libzip's commands from the offset, size and error held in one FileSource, which
 * must outlive the archive.
 */
#include "preview/zip_member.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/files.h"

namespace glemu {
namespace {

constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

// The libzip source over a ReadFile: seekable reads within the file's size at open.
struct FileSource {
  // Borrowed, so the ReadFile must stay open as long as the source is used.
  const ReadFile* file = nullptr;
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  // Holds the last failure until libzip asks for it with ZIP_SOURCE_ERROR.
  zip_error_t error{};

  explicit FileSource(const ReadFile& f) : file(&f), size(f.Size()) { zip_error_init(&error); }
  // libzip keeps the address of this object as its user pointer, and the error has a single owner.
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource() { zip_error_fini(&error); }
};

// Records the error and gives the -1 by which a source callback reports failure.
zip_int64_t Fail(zip_error_t* error, int code) {
  zip_error_set(error, code, 0);
  return -1;
}

zip_int64_t Callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<FileSource*>(user);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source->at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // With size 100 and at 90, a request for 64 bytes is cut to 10; at 100 nothing is left and
      // the 0 returned means end of file.
      const std::uint64_t left = source->size - std::min(source->at, source->size);
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
      const std::size_t read =
          source->file->ReadAt(source->at, std::span(static_cast<std::uint8_t*>(data), n));
      // Advances by what was really read, so a short read continues at the right place.
      source->at += read;
      return static_cast<zip_int64_t>(read);
    }
    // Nothing to free here: the FileSource lives on the stack of ReadZipMember.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
      if (stat == nullptr) {
        return -1;
      }
      zip_stat_init(stat);
      // Marks the size as the only field filled in.
      stat->valid |= ZIP_STAT_SIZE;
      stat->size = source->size;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_SEEK: {
      // Turns the offset and origin in data into an absolute position, and rejects one outside the
      // file.
      const zip_int64_t to =
          zip_source_seek_compute_offset(source->at, source->size, data, length, &source->error);
      if (to < 0) {
        return -1;
      }
      source->at = static_cast<std::uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source->at);
    // libzip needs a seekable source, as a zip's directory stands at its end.
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      return Fail(&source->error, ZIP_ER_OPNOTSUPP);
  }
}

// Discards instead of closing, so nothing is ever written back; this also frees the source the
// archive took over.
struct CloseArchive {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct CloseMember {
  void operator()(zip_file_t* member) const { zip_fclose(member); }
};
struct FreeSource {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

}  // namespace

std::optional<ZipMember> ReadZipMember(const ReadFile& file,
                                       std::span<const std::string_view> names, std::size_t limit) {
  // Declared first so that it is destroyed last, after the member handle and the archive that read
  // through it.
  FileSource source(file);
  std::unique_ptr<zip_source_t, FreeSource> opened(
      zip_source_function_create(&Callback, &source, nullptr));
  if (!opened) {
    return std::nullopt;
  }
  const std::unique_ptr<zip_t, CloseArchive> archive(
      zip_open_from_source(opened.get(), ZIP_RDONLY, nullptr));
  if (!archive) {
    return std::nullopt;  // the source is still ours, and freed with opened
  }
  // Without this, both opened and the archive would free the source.
  static_cast<void>(opened.release());  // the archive's now

  ZipMember member;
  zip_int64_t index = -1;
  // The order of names is the preference: if the archive holds the second and third, the second is
  // taken and member.name is 1. With no names, index stays -1.
  for (; member.name < names.size(); ++member.name) {
    // The copy supplies the terminating zero that a string_view need not have.
    index = zip_name_locate(archive.get(), std::string(names[member.name]).c_str(), 0);
    if (index >= 0) {
      break;
    }
  }
  if (index < 0) {
    return std::nullopt;
  }
  const std::unique_ptr<zip_file_t, CloseMember> data(
      zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!data) {
    return std::nullopt;
  }
  // Read in chunks up to the limit, never by the size the member's header gives.
  while (member.bytes.size() < limit) {
    const std::size_t at = member.bytes.size();
    // With a limit of 100,000 the first chunk is 65,536 bytes and the second at most 34,464.
    member.bytes.resize(at + std::min(kReadChunk, limit - at));
    const zip_int64_t n = zip_fread(data.get(), member.bytes.data() + at, member.bytes.size() - at);
    // Drops the bytes already inflated, so damaged data never comes back as a partial member.
    if (n < 0) {
      return std::nullopt;
    }
    // Trims the chunk to what arrived; at the end of the member n is 0 and the whole chunk goes.
    member.bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) {
      break;
    }
  }
  return member;
}

}  // namespace glemu
