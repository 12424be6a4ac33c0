// A scope for reads of many keys from the profile cache.
#pragma once

// While one lives, a read of many keys (a layer's metadata) asks the environment for the drive mapping
// once, when the outermost one opens, instead of at every key: the mapping cannot change during such a
// read. Scopes nest.
class AmbitLecturaINI {
  public:
    AmbitLecturaINI();
    ~AmbitLecturaINI();
    AmbitLecturaINI(const AmbitLecturaINI &) = delete;
    AmbitLecturaINI &operator=(const AmbitLecturaINI &) = delete;
};
