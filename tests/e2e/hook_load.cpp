/*
 * Many client threads post one prebuilt "/turn/start" request, each on a fresh connection, and
 * count 204 answers, errors and latencies in their own locals, merging them under a mutex when
 * they finish. The main thread shares the end time as an atomic clock count, so each request can
 * be judged as begun before or after the host was ended. The totals are complete only once run_for
 * has returned. turns_on_disk reads the turn count the host persisted.
 */
#include "hook_load.hpp"

#include <mutex>
#include <thread>

#include "../http_client.hpp"
#include "domain/store.hpp"
#include "host_process.hpp"

namespace lt::test {

using Clock = std::chrono::steady_clock;

TurnStartLoad::TurnStartLoad(std::uint16_t port, int clients, std::string session,
                             int answer_limit_ms)
    : port_(port), clients_(clients),
      request_(http_request_text("POST", "/turn/start", "127.0.0.1:" + std::to_string(port),
                                 R"({"session":")" + session + R"(","pid":1})")),
      answer_limit_ms_(answer_limit_ms) {}

void TurnStartLoad::run_for(std::chrono::milliseconds duration,
                            const std::function<void()>& end_host) {
  std::atomic<bool> ended{false};
  // Starts at the largest time point, so every request counts as before the end until the main
  // thread stores the real end.
  std::atomic<Clock::rep> end_time{Clock::time_point::max().time_since_epoch().count()};
  std::mutex merge;
  std::vector<std::thread> threads;
  for (int i = 0; i < clients_; ++i) {
    threads.emplace_back([&] {
      long acked = 0, errors = 0;
      std::vector<double> latencies;
      for (;;) {
        const auto t0 = Clock::now();
        HttpConnection c(port_, answer_limit_ms_);
        const int status = c.connected() ? c.exchange(request_).status : 0;
        const auto t1 = Clock::now();
        // Only requests begun before the end give latencies; a 204 after it is still counted as
        // acknowledged.
        const bool before_end = t0.time_since_epoch().count() < end_time.load();
        if (status == 204) {
          ++acked;
          if (before_end)
            latencies.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        } else if (t1.time_since_epoch().count() < end_time.load()) {
          // Failures after the end time are expected while the host dies and are not counted.
          ++errors;
        } else if (ended) {
          break; // the host is gone
        }
        // Stops a client 20 seconds after the end if the host still answers.
        if (ended && t1.time_since_epoch().count() - end_time.load() >
                         std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(20))
                             .count())
          break; // a host that does not end is not waited for

      }
      std::lock_guard lock(merge);
      acknowledged_ += acked;
      errors_ += errors;
      latencies_.insert(latencies_.end(), latencies.begin(), latencies.end());
    });
  }
  std::this_thread::sleep_for(duration);
  // The end time is stored before end_host runs, so failures that end_host causes fall after it;
  // ended is set only afterwards.
  end_time = Clock::now().time_since_epoch().count();
  end_host();
  ended = true;
  for (auto& t : threads)
    t.join();
}

long turns_on_disk(const std::string& state_path) {
  // An unreadable or unparsable file gives -1.
  std::optional<Persisted> p = parse_persisted(read_text_file(state_path));
  return p ? static_cast<long>(p->turns_today) : -1;
}

} // namespace lt::test
