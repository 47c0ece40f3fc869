#include "store/plain_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_steps_detail.h"

namespace quarrow::store {

using detail::os_error_text;

std::string NewFileError::message() const {
    switch (kind) {
        case Kind::already_exists:
            return "the file already exists";
        case Kind::create_failed:
        case Kind::write_failed:
            return detail;
    }
    return detail;
}

std::expected<void, NewFileError> write_new_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) return std::unexpected(NewFileError{NewFileError::Kind::already_exists, {}});
        return std::unexpected(NewFileError{NewFileError::Kind::create_failed, os_error_text(error)});
    }
    int error = detail::write_all(fd, bytes, detail::FileStep::write_in_place, path);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return {};
    // The file is ours (it did not exist a moment ago): a partial export is no evidence.
    ::unlink(path.c_str());
    return std::unexpected(NewFileError{NewFileError::Kind::write_failed, os_error_text(error)});
}

std::expected<void, std::string> write_file_in_place(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(os_error_text(errno));
    int error = detail::write_all(fd, bytes, detail::FileStep::write_in_place, path);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return std::unexpected(os_error_text(error));
    return {};
}

}  // namespace quarrow::store
