// What a SIGTERM or SIGINT undoes before the thumbnailer ends: the running render child is
// killed and the temporary output file is removed, so a file manager that stops the program
// finds nothing half-made beside the output. Needs POSIX signals. The program installs the
// handlers once; the other units only register and clear what is in flight.
#pragma once

#include <sys/types.h>

#include <string>

namespace tovra::thumbnail::interrupt {

// Installs the handlers of SIGTERM and SIGINT: kill the registered child, remove the registered
// file, then end by the same signal.
void install();

// The child being waited for (0: none).
void set_child(pid_t pid);

// SIGTERM and SIGINT held back for the object's lifetime, so a file is created and registered,
// or renamed and unregistered, as one step.
class Held {
 public:
  Held();
  ~Held();
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// The temporary file to remove when interrupted; false (nothing registered) when the path is
// too long to keep. Call with the signals held.
bool set_temp_file(const std::string& path);
void clear_temp_file();

}  // namespace tovra::thumbnail::interrupt
