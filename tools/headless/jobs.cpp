/*
 * Runs a copy of this program for every script, up to a given number side by side, and prints the
 * results in script order even when the children end in another. Each child writes into two
 * temporary files, which the parent reads only once waitpid has handed back that child's status.
 * The loop in runScriptJobs fills the free places, waits for one child, then reports the finished
 * jobs at the head of the list.
 */
#include "jobs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Job {
  pid_t pid = -1;
  std::FILE* out = nullptr;  // the child's stdout and stderr, in unnamed files
  std::FILE* err = nullptr;
  int status = -1;  // -1 while running
};

std::string contents(std::FILE* file) {
  std::string text;
  // The child wrote through the same open file, so the shared position stands at the end of its
  // text.
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}

pid_t start(int argc, char** argv, int index, Job& job) {
  job.out = std::tmpfile();
  job.err = std::tmpfile();
  if (!job.out || !job.err) return -1;
  // Leaves no pending stdio text for fork to copy into the child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const std::string number = std::to_string(index + 1);
  std::vector<char*> arguments(argv, argv + argc);
  // Job numbers count from 1: index 0 gives --job 1, as parseCount refuses 0.
  const char* added[] = {"--job", number.c_str(), "--result-line"};
  for (const char* word : added) arguments.push_back(const_cast<char*>(word));
  arguments.push_back(nullptr);
  dup2(fileno(job.out), STDOUT_FILENO);
  dup2(fileno(job.err), STDERR_FILENO);
  execv("/proc/self/exe", arguments.data());
  std::fprintf(stderr, "vireon-headless: cannot run itself again: %s\n", std::strerror(errno));
  _exit(1);
}

// The child's own result line (its last line of output), else one made from its status and
// the first line it wrote on stderr.
void report(const char* script, Job& job) {
  const std::string out = contents(job.out);
  const std::string err = contents(job.err);
  // Starting before the final newline finds the one that opens the last line: "a\nb\n" searches
  // from index 2, finds 1 and yields "b".
  const size_t last = out.find_last_of('\n', out.size() >= 2 ? out.size() - 2 : 0);
  std::string line = out.substr(last == std::string::npos ? 0 : last + 1);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  if (line.rfind(std::string(script) + ": ", 0) != 0) {
    line = std::string(script) + ": fail, status " + std::to_string(job.status) + ": " +
           err.substr(0, err.find('\n'));
  }
  std::fputs(err.c_str(), stderr);
  std::puts(line.c_str());
  std::fflush(stdout);
  std::fclose(job.out);
  std::fclose(job.err);
}

}  // namespace

int runScriptJobs(int argc, char** argv, const std::vector<const char*>& scripts, int jobs) {
  const int count = static_cast<int>(scripts.size());
  std::vector<Job> all(static_cast<size_t>(count));
  int next = 0;
  int running = 0;
  int reported = 0;
  int status = 0;
  while (reported < count) {
    while (running < jobs && next < count) {
      Job& job = all[static_cast<size_t>(next)];
      job.pid = start(argc, argv, next, job);
      if (job.pid < 0) {
        std::fprintf(stderr, "vireon-headless: cannot start a child: %s\n", std::strerror(errno));
        // Counts as finished without taking a place in running, so the job is still reported in
        // its turn.
        job.status = 1;
      } else {
        ++running;
      }
      ++next;
    }
    int waited = 0;
    const pid_t pid = running ? waitpid(-1, &waited, 0) : -1;
    for (Job& job : all) {
      if (pid > 0 && job.pid == pid) {
        // A child ended by signal 9 gives 137.
        job.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
        --running;
      }
    }
    // Stops at the first job still running; later ones that ended sooner wait here for their turn.
    while (reported < count && all[static_cast<size_t>(reported)].status >= 0) {
      Job& job = all[static_cast<size_t>(reported)];
      const char* script = scripts[static_cast<size_t>(reported)];
      if (job.pid > 0) report(script, job);
      else std::printf("%s: fail, status 1: the child did not start\n", script);
      if (status == 0) status = job.status;
      ++reported;
    }
  }
  return status;
}
