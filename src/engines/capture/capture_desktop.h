#pragma once
// The windows and the clipboard of the desktop program, as the capture uses them: the
// main window, the overlays, the preview card, events to the pages, the files the
// pages may load and the clipboard. The program hands in its window shell; tests hand
// in a recorder. Every call may come from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/capture/capture_records.h"
#include "picture/picture.h"

namespace ruvo
{

class CaptureDesktop
{
  public:
    virtual ~CaptureDesktop() = default;

    // Whether the "main" window exists and is shown; hiding and showing it again
    // (show only: no focus, no unminimise). Failures are not reported.
    virtual bool main_window_visible() = 0;
    virtual void hide_main_window() = 0;
    virtual void show_main_window() = 0;
    // Stores the route and file for the main window's page, then shows, restores and
    // focuses it.
    virtual void open_main_with_intent(const std::string& route, const std::optional<std::string>& edit) = 0;

    // Builds the hidden, frameless, always-on-top "overlay-{index}" window over the
    // shot's monitor (its page shows itself once the picture has loaded). Throws
    // EngineError::Message when the window cannot be built.
    virtual void open_overlay(const CaptureShot& shot) = 0;
    // Closes every window labelled "overlay-...".
    virtual void close_overlays() = 0;

    // Sends the content to the open preview card and shows it, or builds the card in
    // the work area's bottom-right corner. Failures are not reported.
    virtual void show_preview(const nlohmann::ordered_json& info) = 0;
    virtual void close_preview() = 0;

    // The small bar of a recording a capture started, on the recorded monitor and out
    // of the recorded area (desktop pixels) where there is room. With `main_hidden` the
    // main window the capture hid stays away, out of the recording, until the bar
    // closes. Closing it when it is gone does nothing. Failures are not reported.
    virtual void open_recording_bar(const CaptureShot& /*shot*/, const Rect& /*area*/, bool /*main_hidden*/) {}
    virtual void close_recording_bar() {}

    // Lets the pages load this file through the asset protocol.
    virtual void allow_file(const std::filesystem::path& path) = 0;
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
    virtual void emit_to(std::string_view label, std::string_view event, const nlohmann::ordered_json& payload) = 0;

    // The clipboard. Each throws EngineError::Message with the clipboard's reason.
    virtual void copy_text(const std::string& text) = 0;
    virtual void copy_image(const Picture& rgba) = 0;
};

} // namespace ruvo
