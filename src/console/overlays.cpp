// The overlays open over the text, kept in the order they were opened so that
// a change of the terminal's size can draw them again.
#include <utility>
#include <vector>

#include "console/console.h"

namespace {

struct Open {
  int id;
  std::function<void()> draw;
};
// The screen's overlays, over whichever file is viewed.
std::vector<Open> open_ones;
int next_id = 1;

}  // namespace

int open_overlay(std::function<void()> draw) {
  open_ones.push_back({next_id, std::move(draw)});
  return next_id++;
}

void close_overlay(int id) {
  for (std::size_t i = 0; i < open_ones.size(); ++i)
    if (open_ones[i].id == id) {
      open_ones.resize(i);
      return;
    }
}

void draw_overlays() {
  // A copy: drawing one may not change the list, but a test's reset may.
  const std::vector<Open> now = open_ones;
  for (const Open& overlay : now) overlay.draw();
}

void reset_overlays() { open_ones.clear(); }
