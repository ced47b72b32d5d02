// A whole-file replacement in two steps, so that several files can be
// replaced together: Write puts the new content, flushed to disk, in a
// temporary file beside the target; Commit renames it over the target. A
// crash or a full disk never leaves a target half written, and a staged file
// that is never committed is removed again.
#pragma once
#include <string>

namespace platform {

class StagedFile {
 public:
  explicit StagedFile(std::string path);
  ~StagedFile();  // discards what was written and not committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // False, with the reason in `error`, when the content could not be written
  // in full; the target is untouched either way.
  [[nodiscard]] bool Write(const std::string& content, std::string& error);
  // Puts the written content in place. False, with the reason, when it
  // could not; the target then keeps its old content.
  [[nodiscard]] bool Commit(std::string& error);
  void Discard();

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string temporary_;  // empty when nothing is staged
};

}  // namespace platform
