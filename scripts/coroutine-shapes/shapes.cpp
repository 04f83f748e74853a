// The negative control of check-coroutine-shapes.py: every line marked
// "refused" must be reported with its kind, and no other line may be. Never
// compiled.

asio::awaitable<void> refusedShapes(std::shared_ptr<State> state, WorkerPool& pool, Store& store) {
  co_await pool.run([state] { state->touch(); });  // refused: by-value capture in a co_await expression
  co_await pool.run([=] { state->touch(); });  // refused: by-value capture in a co_await expression
  co_await pool.run([&, state] { state->touch(); });  // refused: by-value capture in a co_await expression
  co_await pool.run([copy = *state] { copy.touch(); });  // refused: by-value capture in a co_await expression
  co_await pool.run([*this] { touch(); });  // refused: by-value capture in a co_await expression
  const int n = co_await pool.run(
      [state]() -> int {  // refused: by-value capture in a co_await expression
        return state->count();
      });
  co_await store.save(Entry{"key", "value"});  // refused: braced temporary in a co_await expression
  co_await store.save({"key", "value"});  // refused: braced temporary in a co_await expression
  co_await store.save("key", {});  // refused: braced temporary in a co_await expression
  auto saved = co_await store.save(std::vector<int>{1, 2});  // refused: braced temporary in a co_await expression
  co_await store.save(Entry{  // refused: braced temporary in a co_await expression
      .key = "key",
      .value = "value"});
  if (co_await store.has("key")) co_return;  // refused: co_await in a condition
  while (auto next = co_await store.next()) use(*next);  // refused: co_await in a condition
  if (!co_await store.has("key") || n > 1) {  // refused: co_await in a condition
  }
  for (int i = 0; co_await store.has(i); ++i) {  // refused: co_await in a condition
  }
  switch (co_await store.kind()) {  // refused: co_await in a condition
    default:
      break;
  }
  const bool both = n > 0 && co_await store.has("key");  // refused: co_await in a condition
  const bool either = co_await store.has("a") || co_await store.has("b");  // refused: co_await in a condition
  const int picked = n > 0 ? co_await store.count() : 0;  // refused: co_await in a condition
  co_return;
}

asio::awaitable<void> safeShapes(std::shared_ptr<State> state, WorkerPool& pool, Store& store) {
  auto touch = [state] { state->touch(); };
  co_await pool.run(std::move(touch));
  co_await pool.run([&] { state->touch(); });
  co_await pool.run([&state] { state->touch(); });
  co_await pool.run([this] { touchAll(); });
  co_await pool.run([]() -> int { return 1; });
  co_await pool.run([&]() -> std::vector<int> { return std::vector<int>{1, 2}; });
  co_await pool.run([&] {
    if (state->count() > 1 && state->ready()) state->touch();
  });
  Entry entry{"key", "value"};
  co_await store.save(std::move(entry));
  co_await store.save(std::string("key"), std::string("value"));
  const bool has = co_await store.has("key");
  if (has) co_return;
  if (state->ready()) co_await store.save(std::string("key"));
  while (state->ready()) co_await store.save(std::string("key"));
  for (auto& item : state->items()) co_await store.save(item);
  if (const auto found = state->find(Key{"a"})) {
    co_await store.save(*found);
  } else {
    co_await store.save(std::string("none"));
  }
  try {
    co_await store.save(std::string("key"));
  } catch (const std::exception&) {
  }
  std::vector<int> numbers{1, 2, 3};
  auto&& counted = co_await store.count();
  const auto text = R"(co_await f({1}) && [x] {})";
  // co_await store.save({"in a comment"});
  auto body = [&]() -> asio::awaitable<void> {
    const bool both = state->ready() && state->count() > 0;
    co_await store.save(std::string(both ? "yes" : "no"));
  };
  co_await withTaskGroup<void>(std::move(body));
  const int indexed = co_await store.count(values[0]);
  co_return;
}
