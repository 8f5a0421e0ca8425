#include "engine/system/files.hpp"

#include <fstream>
#include <sstream>

namespace engine {

Directories Directories::fromEnvironment(const std::optional<std::filesystem::path>& dataDir,
                                         const std::optional<std::filesystem::path>& resourceDir) {
    Directories d;
    d.resource = resourceDir.value_or(std::filesystem::path(QUILLOW_DEFAULT_ASSET_DIR).parent_path());
    d.documents = dataDir.value_or(std::filesystem::temp_directory_path() / "quillow-bingo");
    d.temporary = std::filesystem::temp_directory_path() / "quillow-bingo-cache";
    return d;
}

Directories Directories::under(const std::filesystem::path& root, const std::filesystem::path& resourceDir) {
    Directories d{resourceDir, root / "documents", root / "temporary"};
    std::error_code ec;
    std::filesystem::create_directories(d.documents, ec);
    std::filesystem::create_directories(d.temporary, ec);
    return d;
}

Files::Files(Directories dirs) : dirs_(std::move(dirs)) {}

std::optional<std::string> Files::read(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Files::write(const std::filesystem::path& path, std::string_view bytes) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool Files::writeAtomic(const std::filesystem::path& path, std::string_view bytes) const { return write(path, bytes); }

bool Files::exists(const std::filesystem::path& path) const {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool Files::isDirectory(const std::filesystem::path& path) const {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

bool Files::createDirectory(const std::filesystem::path& path) const {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return isDirectory(path);
}

std::vector<std::string> Files::list(const std::filesystem::path&) const { return {}; }

std::optional<int64_t> Files::modificationTime(const std::filesystem::path&) const { return std::nullopt; }

bool Files::remove(const std::filesystem::path& path) const {
    std::error_code ec;
    return std::filesystem::remove(path, ec);
}

bool Files::rename(const std::filesystem::path& from, const std::filesystem::path& to) const {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    return !ec;
}

}  // namespace engine
