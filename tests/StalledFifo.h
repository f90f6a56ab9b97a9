// A FIFO that nobody writes to, for the tests of readers that must refuse it at once.
//
// A reader that opened it as a file would wait in open() for good. So that such a test
// fails rather than hangs, a thread opens the writing end after `unblockAfter` (and
// closes it at once): a reader waiting there then goes on and reads an empty file, and
// the test sees that it had to be let go (Unblocked) and what it made of the empty
// file. A reader that refuses the FIFO is never let go, however long it takes on a busy
// machine: the wait is long, and only a reader that waits there pays for it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class StalledFifo {
 public:
  explicit StalledFifo(std::string path,
                       std::chrono::milliseconds unblockAfter = std::chrono::seconds(30))
      : m_path(std::move(path)) {
    m_bCreated = ::mkfifo(m_path.c_str(), 0600) == 0;
    m_thread = std::thread([this, unblockAfter] {
      const auto start = std::chrono::steady_clock::now();
      while (!m_bQuit && std::chrono::steady_clock::now() - start < unblockAfter)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Without a reader in open() the writing end cannot be opened (ENXIO): try until
      // a reader comes or the test is over.
      while (!m_bQuit) {
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          ::close(fd);
          m_bUnblocked = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~StalledFifo() {
    m_bQuit = true;
    m_thread.join();
    ::unlink(m_path.c_str());
  }
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;

  bool Created() const { return m_bCreated; }
  const std::string& Path() const { return m_path; }
  // Whether a reader had to be let go from the FIFO (it was opened as a file).
  bool Unblocked() const { return m_bUnblocked; }

 private:
  std::string m_path;
  bool m_bCreated = false;
  std::atomic<bool> m_bQuit{false};
  std::atomic<bool> m_bUnblocked{false};
  std::thread m_thread;
};
