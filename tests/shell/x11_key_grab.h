#pragma once
// Another program on the test display that holds a key combination: a client of its
// own grabs the key on the root window, as a desktop's screenshot tool would.

#include <string>

namespace ruvo::testing
{

class KeyGrabbedElsewhere
{
  public:
    // `key` as X names its symbol ("c"), with the modifiers held.
    KeyGrabbedElsewhere(const std::string& key, bool control, bool shift, bool alt);
    ~KeyGrabbedElsewhere();
    KeyGrabbedElsewhere(const KeyGrabbedElsewhere&) = delete;
    KeyGrabbedElsewhere& operator=(const KeyGrabbedElsewhere&) = delete;

    // Whether the X server granted the grab.
    bool holds() const { return held_; }

  private:
    void* display_ = nullptr;
    bool held_ = false;
};

} // namespace ruvo::testing
