/*
 * Describes the file-system requests and reports as plain structs, each with a `RecordInfo` that
 * gives its JSON keys, and joins them in the variant `FS`. `Data` nests that variant under its own
 * "FS" tag, so such a message has two tags: the outer one selects `FS`, the inner one the
 * operation. The same few fields recur: `id` and `file_num` are signed 32-bit numbers wherever
 * they appear, while sizes and times are unsigned 64-bit. A new operation needs its struct, its
 * field list and an entry in the variant.
 */
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/ipc/tagged.h"

// `FS`, the file-system message that travels inside `Data`: thirteen record variants. The service
// only carries it; it acts on none of them.
namespace quillmar::ipc {

namespace fs {

using I32 = Int<int32_t>;
using U32 = Int<uint32_t>;
using U64 = Int<uint64_t>;

// Has the same members as `ReadDir` but must stay a type of its own, because `RecordInfo` is
// chosen by type and gives each its own name.
struct ReadEmptyDirs {
    std::string dir;
    bool include_hidden = false;
    bool operator==(const ReadEmptyDirs&) const = default;
};
struct ReadDir {
    std::string dir;
    bool include_hidden = false;
    bool operator==(const ReadDir&) const = default;
};
// `recursive` is false unless it is set, so a default-built request does not ask for the contents
// to be removed as well.
struct RemoveDir {
    std::string path;
    int32_t id = 0;
    bool recursive = false;
    bool operator==(const RemoveDir&) const = default;
};
// Differs from `RemoveDir` only in its last member: a file number in place of the recursive flag.
struct RemoveFile {
    std::string path;
    int32_t id = 0;
    int32_t file_num = 0;
    bool operator==(const RemoveFile&) const = default;
};
struct CreateDir {
    std::string path;
    int32_t id = 0;
    bool operator==(const CreateDir&) const = default;
};
// The largest record here. `total_size` travels as a field of its own and is not derived from
// `files`, so whoever fills the record has to set both.
struct NewWrite {
    std::string path;
    int32_t id = 0;
    int32_t file_num = 0;
    // Each entry pairs a text with an unsigned 64-bit number. The codec kind `List<Pair<Text,
    // fs::U64>>` must keep the same nesting and order, and an empty list is a valid value.
    std::vector<std::pair<std::string, uint64_t>> files;
    bool overwrite_detection = false;
    uint64_t total_size = 0;
    int32_t conn_id = 0;
    bool operator==(const NewWrite&) const = default;
};
struct CancelWrite {
    int32_t id = 0;
    bool operator==(const CancelWrite&) const = default;
};
// `id` and `file_num` together say where the block belongs, as in the other write records.
// `compressed` describes `data`, so the two have to be set together.
struct WriteBlock {
    int32_t id = 0;
    int32_t file_num = 0;
    ByteString data;
    bool compressed = false;
    bool operator==(const WriteBlock&) const = default;
};
struct WriteDone {
    int32_t id = 0;
    int32_t file_num = 0;
    bool operator==(const WriteDone&) const = default;
};
// Extends the two numbers of `WriteDone` with an error text, so both outcomes can be matched to
// the same write.
struct WriteError {
    int32_t id = 0;
    int32_t file_num = 0;
    std::string err;
    bool operator==(const WriteError&) const = default;
};
struct WriteOffset {
    int32_t id = 0;
    int32_t file_num = 0;
    // Unsigned, unlike the two numbers before it, so its range is 0 to 4294967295 and its field
    // has to use `fs::U32`.
    uint32_t offset_blk = 0;
    bool operator==(const WriteOffset&) const = default;
};
// The size is 64 bits wide, so files of 4 GiB and more fit. Both wide numbers are unsigned and
// cannot express a time before their zero point.
struct CheckDigest {
    int32_t id = 0;
    int32_t file_num = 0;
    uint64_t file_size = 0;
    uint64_t last_modified = 0;
    bool is_upload = false;
    bool operator==(const CheckDigest&) const = default;
};
// `path` and `new_name` are both plain text, so swapping them compiles without a warning; take
// care of the order when the record is filled by position.
struct Rename {
    int32_t id = 0;
    std::string path;
    std::string new_name;
    bool operator==(const Rename&) const = default;
};

}  // namespace fs

// The specializations stand outside `fs` because `RecordInfo` belongs to the enclosing namespace
// and cannot be specialized from within the inner one.
template <>
struct RecordInfo<fs::ReadEmptyDirs> {
    static constexpr std::string_view name = "ReadEmptyDirs";
    using fields = FieldList<Field<"dir", Text, &fs::ReadEmptyDirs::dir>,
                             Field<"include_hidden", Bool, &fs::ReadEmptyDirs::include_hidden>>;
};
template <>
struct RecordInfo<fs::ReadDir> {
    static constexpr std::string_view name = "ReadDir";
    using fields =
        FieldList<Field<"dir", Text, &fs::ReadDir::dir>, Field<"include_hidden", Bool, &fs::ReadDir::include_hidden>>;
};
// The field order follows the struct, with `path` before `id`; `Rename` has the two the other way
// round.
template <>
struct RecordInfo<fs::RemoveDir> {
    static constexpr std::string_view name = "RemoveDir";
    using fields = FieldList<Field<"path", Text, &fs::RemoveDir::path>, Field<"id", fs::I32, &fs::RemoveDir::id>,
                             Field<"recursive", Bool, &fs::RemoveDir::recursive>>;
};
template <>
struct RecordInfo<fs::RemoveFile> {
    static constexpr std::string_view name = "RemoveFile";
    using fields = FieldList<Field<"path", Text, &fs::RemoveFile::path>, Field<"id", fs::I32, &fs::RemoveFile::id>,
                             Field<"file_num", fs::I32, &fs::RemoveFile::file_num>>;
};
template <>
struct RecordInfo<fs::CreateDir> {
    static constexpr std::string_view name = "CreateDir";
    using fields = FieldList<Field<"path", Text, &fs::CreateDir::path>, Field<"id", fs::I32, &fs::CreateDir::id>>;
};
// All seven members are listed. The codec learns of a member only through this list, so one left
// out here would still be compared but not carried.
template <>
struct RecordInfo<fs::NewWrite> {
    static constexpr std::string_view name = "NewWrite";
    using fields = FieldList<Field<"path", Text, &fs::NewWrite::path>, Field<"id", fs::I32, &fs::NewWrite::id>,
                             Field<"file_num", fs::I32, &fs::NewWrite::file_num>,
                             Field<"files", List<Pair<Text, fs::U64>>, &fs::NewWrite::files>,
                             Field<"overwrite_detection", Bool, &fs::NewWrite::overwrite_detection>,
                             Field<"total_size", fs::U64, &fs::NewWrite::total_size>,
                             Field<"conn_id", fs::I32, &fs::NewWrite::conn_id>>;
};
template <>
struct RecordInfo<fs::CancelWrite> {
    static constexpr std::string_view name = "CancelWrite";
    using fields = FieldList<Field<"id", fs::I32, &fs::CancelWrite::id>>;
};
// `data` is coded as `Buffer`, the kind also used for the items of `RemoveTrustedDevices`, whereas
// `RawMessage` uses `Bytes`. The two are separate kinds and not interchangeable names.
template <>
struct RecordInfo<fs::WriteBlock> {
    static constexpr std::string_view name = "WriteBlock";
    using fields =
        FieldList<Field<"id", fs::I32, &fs::WriteBlock::id>, Field<"file_num", fs::I32, &fs::WriteBlock::file_num>,
                  Field<"data", Buffer, &fs::WriteBlock::data>, Field<"compressed", Bool, &fs::WriteBlock::compressed>>;
};
template <>
struct RecordInfo<fs::WriteDone> {
    static constexpr std::string_view name = "WriteDone";
    using fields =
        FieldList<Field<"id", fs::I32, &fs::WriteDone::id>, Field<"file_num", fs::I32, &fs::WriteDone::file_num>>;
};
template <>
struct RecordInfo<fs::WriteError> {
    static constexpr std::string_view name = "WriteError";
    using fields =
        FieldList<Field<"id", fs::I32, &fs::WriteError::id>, Field<"file_num", fs::I32, &fs::WriteError::file_num>,
                  Field<"err", Text, &fs::WriteError::err>>;
};
// `offset_blk` is the one field in these records that uses the unsigned 32-bit kind.
template <>
struct RecordInfo<fs::WriteOffset> {
    static constexpr std::string_view name = "WriteOffset";
    using fields =
        FieldList<Field<"id", fs::I32, &fs::WriteOffset::id>, Field<"file_num", fs::I32, &fs::WriteOffset::file_num>,
                  Field<"offset_blk", fs::U32, &fs::WriteOffset::offset_blk>>;
};
// Mixes three kinds: signed 32-bit for the two numbers that identify the file, unsigned 64-bit for
// size and time, and a boolean for the direction.
template <>
struct RecordInfo<fs::CheckDigest> {
    static constexpr std::string_view name = "CheckDigest";
    using fields =
        FieldList<Field<"id", fs::I32, &fs::CheckDigest::id>, Field<"file_num", fs::I32, &fs::CheckDigest::file_num>,
                  Field<"file_size", fs::U64, &fs::CheckDigest::file_size>,
                  Field<"last_modified", fs::U64, &fs::CheckDigest::last_modified>,
                  Field<"is_upload", Bool, &fs::CheckDigest::is_upload>>;
};
template <>
struct RecordInfo<fs::Rename> {
    static constexpr std::string_view name = "Rename";
    using fields = FieldList<Field<"id", fs::I32, &fs::Rename::id>, Field<"path", Text, &fs::Rename::path>,
                             Field<"new_name", Text, &fs::Rename::new_name>>;
};

using FS = std::variant<Tagged<"ReadEmptyDirs", Record<fs::ReadEmptyDirs>>, Tagged<"ReadDir", Record<fs::ReadDir>>,
                        Tagged<"RemoveDir", Record<fs::RemoveDir>>, Tagged<"RemoveFile", Record<fs::RemoveFile>>,
                        Tagged<"CreateDir", Record<fs::CreateDir>>, Tagged<"NewWrite", Record<fs::NewWrite>>,
                        Tagged<"CancelWrite", Record<fs::CancelWrite>>, Tagged<"WriteBlock", Record<fs::WriteBlock>>,
                        Tagged<"WriteDone", Record<fs::WriteDone>>, Tagged<"WriteError", Record<fs::WriteError>>,
                        Tagged<"WriteOffset", Record<fs::WriteOffset>>, Tagged<"CheckDigest", Record<fs::CheckDigest>>,
                        Tagged<"Rename", Record<fs::Rename>>>;
// Gives the inner variant its own name, apart from that of `Data`, so the codec can tell which of
// the two nested types it is working on.
template <>
inline constexpr std::string_view tagged_type_name<FS> = "FS";

}  // namespace quillmar::ipc
