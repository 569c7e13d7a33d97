// The system's file and message dialogs, modal to the calling window. Each answers
// when the user closes it.

#include <filesystem>
#include <string>
#include <string_view>

#include "shell/facility_table.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace ruvo
{
namespace
{

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Lives on the heap from the showing of a dialog until its response handler deletes it. The reply
// is held by value because a FacilityCall only refers to it, and the call is over by the time the
// user answers.
struct DialogState {
    BridgeReplyFn reply;
    bool multiple = false;
};

// Extensions match in any case: "png" gives "*.[pP][nN][gG]".
std::string any_case_pattern(std::string_view extension)
{
    std::string pattern = "*.";
    for (char c : extension) {
        // A character without case, such as a digit, goes in as it is: "mp4" gives "*.[mM][pP]4".
        if (ascii_lower(c) != ascii_upper(c)) {
            pattern += '[';
            pattern += ascii_lower(c);
            pattern += ascii_upper(c);
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const Json& filters)
{
    for (const auto& filter : filters) {
        // A malformed entry is skipped without failing the call; the other filters still apply.
        if (!filter.is_object() || !filter.contains("extensions") || !filter["extensions"].is_array()) continue;
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string("Files")).c_str());
        for (const auto& extension : filter["extensions"]) {
            if (!extension.is_string()) continue;
            gtk_file_filter_add_pattern(gtk_filter, any_case_pattern(extension.get<std::string>()).c_str());
        }
        // The chooser takes over the new filter's floating reference, so it is not released here.
        gtk_file_chooser_add_filter(chooser, gtk_filter);
    }
}

// Answers null unless the user accepted: then an array of paths if the call asked for "multiple",
// else a single path.
void on_files_chosen(GtkNativeDialog* native, gint response, gpointer data)
{
    auto* state = static_cast<DialogState*>(data);
    Json answer = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
        if (state->multiple) {
            answer = Json::array();
            for (GSList* item = files; item != nullptr; item = item->next) {
                answer.push_back(valid_utf8(static_cast<char*>(item->data)));
            }
        } else if (files != nullptr) {
            answer = valid_utf8(static_cast<char*>(files->data));
        }
        // GTK hands over both the list and the names in it; the answer holds its own copies by
        // now.
        g_slist_free_full(files, g_free);
    }
    state->reply(true, json_text(answer));
    delete state;
    // Gives up the reference choose_files got on creating the dialog; it was kept until now so
    // that the dialog outlives that function.
    g_object_unref(native);
}

void choose_files(const FacilityCall& call, bool save)
{
    bool directory = call.flag("directory");
    auto* state = new DialogState{call.reply, call.flag("multiple")};
    // Saving takes precedence: "directory" has no effect on the action of a save dialog.
    GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto title = call.text("title").value_or(save ? "Save" : directory ? "Choose a folder" : "Open");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), GTK_WINDOW(call.caller.window), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK does not allow several files to be selected in a save dialog.
    gtk_file_chooser_set_select_multiple(chooser, state->multiple && !save);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (auto path = call.text("defaultPath")) {
        std::error_code error;
        // With an error code passed in, a path that cannot be examined counts as no directory
        // instead of throwing.
        if (fs::is_directory(*path, error))
            gtk_file_chooser_set_current_folder(chooser, path->c_str());
        else if (save) {
            // The file to save need not exist yet, so folder and name are set apart:
            // "/home/me/clip.mp4" opens "/home/me" with "clip.mp4" typed in.
            gtk_file_chooser_set_current_folder(chooser, fs::path(*path).parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, fs::path(*path).filename().c_str());
        } else {
            gtk_file_chooser_set_filename(chooser, path->c_str());
        }
    }
    if (call.args.contains("filters") && call.args["filters"].is_array()) add_filters(chooser, call.args["filters"]);
    // From here the response handler owns the state. Showing the dialog does not wait for the
    // user, so this function returns with the call still unanswered.
    g_signal_connect(dialog, "response", G_CALLBACK(on_files_chosen), state);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void on_message_answered(GtkDialog* widget, gint response, gpointer data)
{
    auto* state = static_cast<DialogState*>(data);
    // OK and Yes answer true; Cancel, No and closing the window without a button answer false.
    state->reply(true, json_text(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
    delete state;
    // GTK keeps a toplevel window until it is destroyed, and a response alone does not close this
    // one.
    gtk_widget_destroy(GTK_WIDGET(widget));
}

void show_message(const FacilityCall& call)
{
    // Values not recognised below fall back like absent ones: an information dialog with a single
    // OK button.
    auto kind = call.text("kind").value_or("info");
    auto buttons = call.text("buttons").value_or("Ok");
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                          : kind == "error" ? GTK_MESSAGE_ERROR
                                            : GTK_MESSAGE_INFO;
    GtkButtonsType button_set = buttons == "OkCancel" ? GTK_BUTTONS_OK_CANCEL
                                : buttons == "YesNo"  ? GTK_BUTTONS_YES_NO
                                                      : GTK_BUTTONS_OK;
    // The message goes in as an argument of "%s", so a percent sign in it is shown and not read as
    // a format.
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(call.caller.window), GTK_DIALOG_MODAL, type, button_set, "%s",
                                               call.text("message").value_or("").c_str());
    if (auto title = call.text("title")) gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
    auto* state = new DialogState{call.reply, false};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_answered), state);
    gtk_widget_show(dialog);
}

// The dialog's settings come wrapped in "options" or stand alone.
FacilityHandler with_options(void (*show)(const FacilityCall&))
{
    return [show](const FacilityCall& call) {
        const Json& args = call.args;
        bool wrapped = args.is_object() && args.contains("options") && args["options"].is_object();
        // The unwrapped call is a temporary that refers into the original arguments. That suffices
        // because both show functions read their settings before returning and copy the reply into
        // the state.
        show(wrapped ? call.with_args(args["options"]) : call);
    };
}

} // namespace

std::vector<FacilityRow> dialog_facility_rows()
{
    return {
        {"dialog|open", with_options([](const FacilityCall& call) { choose_files(call, false); })},
        {"dialog|save", with_options([](const FacilityCall& call) { choose_files(call, true); })},
        {"dialog|message", with_options(show_message)},
    };
}

} // namespace ruvo
