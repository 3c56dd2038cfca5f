#include "export_file.h"

#include <fcntl.h>

#include <cerrno>

#include "file_io.h"

namespace qimu {

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents) {
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file) return describeErrno(errno);
    if (auto error = writeAll(file.get(), contents)) return error;
    return file.close();
}

}  // namespace qimu
