// Another program writing to the database while the classifier shows it: one small UPDATE
// committed every so often, each as its own write transaction, waiting for the file as an
// ordinary writer does (busy_timeout).
//
//   bench_writer DATABASE SECONDS INTERVAL_MS ID...
//
// Changes the name of the rows with the given ids in turn, never their code. Prints the file's
// journal mode, then one line per commit: how long it waited from BEGIN IMMEDIATE to the end of
// COMMIT, in milliseconds, whether it committed (1) or gave up (0), and when it began, in
// milliseconds from the writer's start.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int BusyTimeoutMs = 5000;

bool run(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DATABASE SECONDS INTERVAL_MS ID...\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const auto interval = std::chrono::milliseconds(std::atoi(argv[3]));
    std::vector<long long> ids;
    for (int i = 4; i < argc; ++i)
        ids.push_back(std::atoll(argv[i]));

    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    sqlite3_stmt *mode = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
    if (sqlite3_step(mode) == SQLITE_ROW)
        std::printf("journal %s\n", reinterpret_cast<const char *>(sqlite3_column_text(mode, 0)));
    sqlite3_finalize(mode);
    std::fflush(stdout);

    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE CODEVDT SET NAME = ?1 WHERE id = ?2", -1, &update, nullptr);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point next = start + interval;
    for (std::size_t n = 0; next <= end; ++n, next += interval) {
        std::this_thread::sleep_until(next);
        const std::string name = "Изменено другой программой, правка " + std::to_string(n + 1);
        const Clock::time_point t0 = Clock::now();
        bool committed = run(db, "BEGIN IMMEDIATE");
        if (committed) {
            sqlite3_bind_text(update, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(update, 2, ids[n % ids.size()]);
            committed = sqlite3_step(update) == SQLITE_DONE;
            sqlite3_reset(update);
            committed = run(db, committed ? "COMMIT" : "ROLLBACK") && committed;
            if (!committed && !sqlite3_get_autocommit(db))
                run(db, "ROLLBACK");
        }
        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        std::printf("%.3f %d %.1f\n", waited, committed ? 1 : 0,
                    std::chrono::duration<double, std::milli>(t0 - start).count());
        std::fflush(stdout);
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    return 0;
}
