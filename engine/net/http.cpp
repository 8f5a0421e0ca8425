#include "engine/net/http.hpp"

#include <deque>

namespace engine {

struct Http::Impl {
    uint64_t nextId = 1;
    std::deque<std::pair<Completion, HttpResponse>> done;
};

Http::Http() : impl_(std::make_unique<Impl>()) {}
Http::~Http() = default;

uint64_t Http::send(HttpRequest, Completion done) {
    HttpResponse r;
    r.isError = true;
    r.errorMessage = "not connected yet";
    impl_->done.emplace_back(std::move(done), r);
    return impl_->nextId++;
}

void Http::cancel(uint64_t) {}

void Http::poll() {
    while (!impl_->done.empty()) {
        auto item = std::move(impl_->done.front());
        impl_->done.pop_front();
        if (item.first) item.first(item.second);
    }
}

bool Http::busy() const { return !impl_->done.empty(); }

void Http::wait(int) { poll(); }

}  // namespace engine
