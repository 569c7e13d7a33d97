#pragma once
// The areas of the program's commands: each adds its own rows to a table. The
// program's table is made of all of them (app/program_commands.h).

#include "commands/command_table.h"

namespace ruvo
{

// The job queue: enqueue_jobs, cancel_job, cancel_all, list_jobs.
void add_jobs_commands(CommandTable& table);
// Input files and the main window's intent: expand_inputs, default_output_dir,
// file_size, take_intent.
void add_files_commands(CommandTable& table);
// The program's preferences: app_prefs, set_app_prefs.
void add_prefs_commands(CommandTable& table);
// The desktop: start with the session and the Print Screen key.
void add_system_commands(CommandTable& table);
// The model store: model_status, download_model, remove_model, cancel_model_download.
void add_model_commands(CommandTable& table);
// Crash and error reports: flush_crash_reports, send_error_report.
void add_crash_report_commands(CommandTable& table);
// Documents and LibreOffice: detect_libreoffice, install_libreoffice,
// can_install_libreoffice, warm_up_docs.
void add_document_commands(CommandTable& table);
// PDF pages: pdf_thumbnails, pdf_form_fields.
void add_pdf_commands(CommandTable& table);
// Video: probe_media, estimate_compress.
void add_video_commands(CommandTable& table);
// Screen capture, its preview and its settings.
void add_capture_commands(CommandTable& table);
// The screen recorder.
void add_recorder_commands(CommandTable& table);

} // namespace ruvo
