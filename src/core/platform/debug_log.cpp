/*
 * Writes debug lines to one file per run. The atomic flag lets a disabled log cost one relaxed
 * load. The folder and file name are shared state under g_mutex, set by InitDebugLog and read by
 * every later DebugLog.
 */
#include "core/platform/debug_log.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "core/platform/paths.h"

namespace quarvel {

namespace {

std::atomic<bool> g_enabled{false};
std::mutex g_mutex;
std::string g_folder;
std::string g_file;

// 32 bytes hold both formats used here, 14 and 15 characters.
std::string FormatLocal(time_t seconds, const char* format) {
  struct tm local {};
  localtime_r(&seconds, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

}  // namespace

void InitDebugLog(bool enabled, const std::string& folder,
                  std::chrono::system_clock::time_point start_time) {
  std::lock_guard lock(g_mutex);
  g_folder = folder;
  g_file = folder + "/quarvellog" +
           FormatLocal(std::chrono::system_clock::to_time_t(start_time), "%Y%m%d%H%M%S") + ".log";
  // Stored after the file name is set, so a thread that sees logging on finds a file name ready.
  g_enabled.store(enabled);
}

bool DebugLogEnabled() {
  return g_enabled.load(std::memory_order_relaxed);
}

std::string DebugLogFile() {
  std::lock_guard lock(g_mutex);
  return g_file;
}

std::string DefaultDebugLogFolder() {
  return XdgStateHome() + "/Quarvel3/DebugLogs";
}

void DebugLog(std::string_view message, int level) {
  if (!g_enabled.load(std::memory_order_relaxed)) return;
  // The line is formatted before the lock is taken, keeping the time under the lock short.
  std::string line = FormatLocal(std::time(nullptr), "%Y%m%d %H%M%S") + " L" +
                     std::to_string(level) + " " + std::string(message) + "\r\n";
  std::lock_guard lock(g_mutex);
  FILE* file = std::fopen(g_file.c_str(), "ab");
  // The folder is created only when the first open fails, and the open is tried once more; a
  // second failure drops the line.
  if (file == nullptr) {
    CreateFolders(g_folder);
    file = std::fopen(g_file.c_str(), "ab");
  }
  if (file == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
}

}  // namespace quarvel
