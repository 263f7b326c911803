#pragma once

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace quillmar::testing {

// The core's fixture (`root`: its members, "peers" among them) in a file of a temporary directory,
// named by QUILLMAR_CORE_FIXTURE: made before the harness loads the core, which reads it once.
class CoreFixtureFile {
  public:
    explicit CoreFixtureFile(const nlohmann::json& root)
        : m_path((std::filesystem::path(m_dir.path().toStdString()) / "fixture.json").string()) {
        std::ofstream(m_path) << root.dump();
        ::setenv("QUILLMAR_CORE_FIXTURE", m_path.c_str(), 1);
    }

    // For a process of its own to be given (its QUILLMAR_CORE_FIXTURE).
    const std::string& path() const { return m_path; }

  private:
    QTemporaryDir m_dir;
    std::string m_path;
};

}  // namespace quillmar::testing
