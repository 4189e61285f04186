#pragma once
// The busy cursor over work that holds the program's one thread for a noticeable time (decoding
// a big picture). On construction the busy cursor is set and what waits to be painted is
// painted, user input staying queued; on destruction, normal or by an exception, the cursor is
// put back.

namespace morvel {

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace morvel
