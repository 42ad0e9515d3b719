/*
 * Runs one save at a time as a coroutine and signals `changed` when it starts and when it
 * finishes. save() sets the visible state and spawns write(), which awaits the writer and then
 * records success or failure. A failure leaves the pair that retry() feeds back into save(). The
 * default writer passes the disk work to a one-thread pool.
 */
#include "Dorvane/logs/LogExportModel.h"

#include "Dorvane/client/ExceptionText.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunOn.h"
#include "Platform/defaults/AtomicFile.h"

#include <boost/asio/thread_pool.hpp>

namespace dorvane::logs {

namespace asio = boost::asio;

namespace {

asio::awaitable<bool> writeHere(std::string text, std::filesystem::path location)
{
    writeFileAtomically(location, text);
    co_return true;
}

asio::awaitable<void> writeAtomically(std::string text, std::filesystem::path location)
{
    // Disk writes get a thread of their own rather than one of the network threads.
    static asio::thread_pool files(1);
    co_await async::runOn<bool>(files.get_executor(), writeHere(std::move(text), std::move(location)));
}

} // namespace

LogExportModel::Writer LogExportModel::atomicFileWriter()
{
    return [](std::string text, std::filesystem::path location) {
        return writeAtomically(std::move(text), std::move(location));
    };
}

std::shared_ptr<LogExportModel> LogExportModel::create(Writer writer)
{
    return std::shared_ptr<LogExportModel>(new LogExportModel(std::move(writer)));
}

LogExportModel::LogExportModel(Writer writer) : writer_(std::move(writer)), tasks_(async::mainExecutor()) {}

void LogExportModel::save(LogExportSnapshot snapshot, std::filesystem::path location)
{
    if (saving_)
        return;
    saving_ = true;
    // Only the error text goes now; failed_ stays until a save succeeds or another failure
    // replaces it.
    error_.reset();
    fileName_ = location.filename().string();
    changed();
    tasks_.spawn(write(weak_from_this(), std::move(snapshot), std::move(location)), "log export");
}

void LogExportModel::retry()
{
    if (!failed_)
        return;
    // Copies the pair: failed_ must stay intact while the new attempt runs, so it can't be moved
    // from here.
    auto [snapshot, location] = *failed_;
    save(std::move(snapshot), std::move(location));
}

asio::awaitable<void> LogExportModel::write(async::WeakOwner<LogExportModel> weak, LogExportSnapshot snapshot,
                                            std::filesystem::path location)
{
    auto model = weak.lock();
    if (!model)
        co_return;
    auto writing = model->writer_(snapshot.text, location);
    // Holding no strong reference across the await lets the model be destroyed during a slow
    // write; the second lock() then ends the coroutine without touching it.
    model.reset();
    std::exception_ptr failure;
    try {
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    model = weak.lock();
    if (!model)
        co_return;
    if (failure) {
        model->failed_ = std::pair(std::move(snapshot), std::move(location));
        model->error_ = client::exceptionText(failure);
    } else {
        model->failed_.reset();
    }
    model->saving_ = false;
    model->changed();
}

} // namespace dorvane::logs
