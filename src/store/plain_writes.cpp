#include "store/plain_writes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "store/file_steps_detail.h"

namespace quarrow::store {

using detail::os_error_text;

namespace {

// Flushes the folder that holds `path`; 0 or the system error.
int flush_folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (const int injected = detail::injected_fault(detail::FileStep::sync_folder, folder); injected != 0)
        return injected;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    const int error = ::fsync(dir) != 0 ? errno : 0;
    ::close(dir);
    return error;
}

}  // namespace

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
    int fd = -1;
    if (const int injected = detail::injected_fault(detail::FileStep::create_new, path); injected != 0) {
        errno = injected;
    } else {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) return std::unexpected(NewFileError{NewFileError::Kind::already_exists, {}});
        return std::unexpected(NewFileError{NewFileError::Kind::create_failed, os_error_text(error)});
    }
    int error = detail::write_all(fd, bytes, detail::FileStep::write_in_place, path);
    if (error == 0) error = detail::injected_fault(detail::FileStep::sync_new, path);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    // The file's name reaches the disk only with its folder.
    if (error == 0) error = flush_folder_of(path);
    if (error == 0) return {};
    // The file is ours (it did not exist a moment ago): a partial export is no evidence.
    ::unlink(path.c_str());
    return std::unexpected(NewFileError{NewFileError::Kind::write_failed, os_error_text(error)});
}

std::expected<void, std::string> remove_new_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error_text(errno));
    if (const int error = flush_folder_of(path); error != 0) return std::unexpected(os_error_text(error));
    return {};
}

}  // namespace quarrow::store
