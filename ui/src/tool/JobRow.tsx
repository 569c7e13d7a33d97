import { FolderOpen, X } from "lucide-react";
import { useState, type ReactNode } from "react";
import { jobsApi, type Job } from "../bridge/api/jobs";
import { shell } from "../bridge/api/shell";
import { errorHasDetails, friendlyError } from "../bridge/errors.logic";
import { cn } from "../components/cn";
import { Button, ProgressBar } from "../components/controls";
import { isFinalStatus } from "../stores/jobs.logic";
import { fillText, textFor } from "../texts/texts.logic";
import { baseName, jobName, jobOperation, jobStatusLabel, jobsSummary, outputsLine, progressOf } from "./toolPage.logic";

export function JobRow({ job, detail }: { job: Job; detail?: (job: Job) => ReactNode }) {
  const name = jobName(job.inputs);
  const operation = jobOperation(job);
  const { status } = job;
  // Showing the file can fail (no file manager on the system): the user is told why.
  const [revealError, setRevealError] = useState<string | null>(null);
  const reveal = (path: string) => {
    setRevealError(null);
    shell.revealItem(path).then(
      () => setRevealError(null),
      (failure: unknown) => setRevealError(friendlyError(failure)),
    );
  };
  return (
    <li className="space-y-1.5 px-3 py-2 text-sm" data-testid="job-row" data-state={status.state}>
      <div className="flex items-center gap-2">
        <span className="min-w-0 flex-1 truncate" title={job.inputs.join("\n")}>
          {name}
        </span>
        {operation !== null && (
          <span className="shrink-0 rounded bg-muted px-1.5 text-xs text-muted-foreground" data-testid="job-operation">
            {operation}
          </span>
        )}
        <span
          data-testid="job-status"
          className={cn("shrink-0 tabular-nums text-muted-foreground", status.state === "failed" && "text-danger")}
        >
          {jobStatusLabel(job)}
        </span>
        {!isFinalStatus(status) && (
          <Button
            variant="ghost"
            aria-label={fillText(textFor("jobs.cancelFile"), { name })}
            title={textFor("jobs.cancel")}
            onClick={() => void jobsApi.cancelJob(job.id).catch(() => {})}
          >
            <X size={14} aria-hidden="true" />
          </Button>
        )}
      </div>
      <ProgressBar value={progressOf(status)} label={name} />
      {status.state === "done" && status.outputs.length > 0 && (
        <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
          <span className="min-w-0 truncate" title={status.outputs.join("\n")} data-testid="job-outputs">
            {outputsLine(status.outputs)}
          </span>
          <Button
            variant="link"
            className="text-xs"
            aria-label={fillText(textFor("jobs.showFileInFolder"), { name: baseName(status.outputs[0]!) })}
            onClick={() => reveal(status.outputs[0]!)}
          >
            <FolderOpen size={12} aria-hidden="true" />
            {textFor("jobs.showInFolder")}
          </Button>
          {detail?.(job)}
        </div>
      )}
      {status.state === "done" && revealError !== null && (
        <p role="alert" className="text-xs text-danger" data-testid="reveal-error">
          {revealError}
        </p>
      )}
      {status.state === "failed" && (
        <div className="space-y-1">
          <p className="text-danger" data-testid="job-error">
            {friendlyError(status.error)}
          </p>
          {errorHasDetails(status.error) && (
            <details className="text-xs">
              <summary className="cursor-pointer text-muted-foreground">{textFor("jobs.details")}</summary>
              <pre className="mt-1 max-h-40 select-text overflow-auto whitespace-pre-wrap break-words rounded bg-muted p-2 font-mono">
                {status.error.trim()}
              </pre>
            </details>
          )}
        </div>
      )}
    </li>
  );
}

/** Announced to assistive technology only. */
export function JobsSummary({ jobs }: { jobs: readonly Job[] }) {
  return (
    <p className="sr-only" aria-live="polite" data-testid="jobs-summary">
      {jobsSummary(jobs)}
    </p>
  );
}
