// --submit: a recorded game sent to a board server (vormix-board), which plays it itself and
// keeps it when it ends as recorded.
#pragma once
#include <string>

namespace vormix::frontend {

// Sends the replay `path` under `name` to the board at `address` (http://HOST:PORT or https://).
// Returns the exit status: 0 stored (`message` says where and with what score), 1 refused or not
// reached, 2 the file is no replay; `message` is one line.
int submit_to_board(const std::string& path, const std::string& address, const std::string& name,
                    std::string& message);

}  // namespace vormix::frontend
