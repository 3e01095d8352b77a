/*
 * Starts the engine binary with runtime and settings folders of its own, either waiting for its
 * end or leaving it running in an object. Both ways build the command line and the environment
 * through the same two helpers, and differ in how long the scratch folders are kept.
 */
#include "tests/support/engine_process.h"

#include <filesystem>

namespace orvik::test {

std::vector<std::string> OwnEngineFolders(const TempDir& scratch) {
  std::filesystem::create_directories(scratch.File("runtime"));
  std::filesystem::create_directories(scratch.File("config"));
  return {"XDG_RUNTIME_DIR=" + scratch.File("runtime"), "XDG_CONFIG_HOME=" + scratch.File("config")};
}

namespace {

std::vector<std::string> WithBinary(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinDir() + "/orvik"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A folder the caller names itself (a test holding the lock) wins.
std::vector<std::string> Environment(const TempDir& folders, const std::vector<std::string>& env) {
  std::vector<std::string> all;
  for (const std::string& own : OwnEngineFolders(folders)) {
    // The '=' stays in the name, so the prefix test below matches this exact variable and not a
    // longer one that begins alike.
    const std::string name = own.substr(0, own.find('=') + 1);
    bool given = false;
    for (const std::string& e : env) given = given || e.rfind(name, 0) == 0;
    if (!given) all.push_back(own);
  }
  all.insert(all.end(), env.begin(), env.end());
  return all;
}

}  // namespace

ProcessResult RunOrvik(const std::vector<std::string>& args, const std::string& workDir,
                       const std::vector<std::string>& env, int timeoutMs) {
  TempDir folders{false};
  return RunProcess(WithBinary(args), workDir, Environment(folders, env), timeoutMs);
}

bool OrvikProcess::Start(const std::vector<std::string>& args, const std::string& workDir,
                         const std::vector<std::string>& env) {
  // The folders are a member, not a local as in RunOrvik, because the engine still uses them after
  // Start returns.
  return child_.Start(WithBinary(args), workDir, Environment(folders_, env));
}

}  // namespace orvik::test
