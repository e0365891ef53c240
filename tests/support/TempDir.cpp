/*
 * Creates a uniquely named folder under the system temporary folder. The folder is removed with
 * everything in it when the object is destroyed. Paths inside it are built and listed as UTF-8.
 */
#include "TempDir.h"

#include "Files.h"
#include "SupportError.h"

#include <filesystem>
#include <random>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace ZandorvikTest {

namespace {

fs::path TemporaryBase()
{
#ifdef _WIN32
    // GetTempPathW may give a short 8.3 form, which the program never shows.
    const fs::path Base = fs::temp_directory_path();
    // Leaves room for 32768 wide characters, the longest extended path Windows allows.
    std::wstring Long(32768, L'\0');
    const DWORD Length = GetLongPathNameW(Base.c_str(), Long.data(), static_cast<DWORD>(Long.size()));
    // If the long form cannot be obtained or does not fit, the base path is kept as it is.
    if (Length == 0 || Length >= Long.size())
        return Base;
    Long.resize(Length);
    return fs::path(Long);
#else
    return fs::temp_directory_path();
#endif
}

} // namespace

TTempDir::TTempDir()
{
    std::random_device Seed;
    const fs::path Base = TemporaryBase();
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const fs::path Candidate = Base / ("zandorvik-test-" + std::to_string(Seed()));
        std::error_code Error;
        // Returns false with no error when the name is already taken, so another random name is
        // tried, up to 100 times.
        if (fs::create_directory(Candidate, Error)) {
            FRoot = Candidate.u8string();
            // Strips trailing separators, but never shortens the path to nothing.
            while (FRoot.size() > 1 && (FRoot.back() == '/' || FRoot.back() == '\\'))
                FRoot.pop_back();
            return;
        }
        if (Error)
            throw ESupportError("cannot create a folder in " + Base.u8string() + ": " + Error.message());
    }
    throw ESupportError("no free folder name in " + Base.u8string());
}

TTempDir::~TTempDir()
{
    std::error_code Ignored;
    // Errors are ignored, so the destructor never throws.
    fs::remove_all(fs::u8path(FRoot), Ignored);
}

std::string TTempDir::operator/(const std::string& Name) const
{
    // Joins Name to the root; an absolute Name replaces the root, as path division does.
    return (fs::u8path(FRoot) / fs::u8path(Name)).u8string();
}

std::vector<std::string> TTempDir::Names() const
{
    const std::set<std::string> All = NamesIn(FRoot);
    return {All.begin(), All.end()};
}

} // namespace ZandorvikTest
