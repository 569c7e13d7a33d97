import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { filesApi } from "../bridge/api/files";
import { jobsApi, type Job, type JobKind, type JobOptions } from "../bridge/api/jobs";
import { Button, ErrorLine, Section } from "../components/controls";
import { pointerRestsIn } from "../components/pointerAnchor";
import { scrollScreenToTop } from "../components/screenScroll";
import { useJobsStore } from "../stores/jobs";
import { useSettingsStore } from "../stores/settings";
import { countText, textFor } from "../texts/texts.logic";
import { DropZone } from "./DropZone";
import { FileList } from "./FileList";
import { JobRow, JobsSummary } from "./JobRow";
import { OutputFolderRow, useOutputDir } from "./OutputFolder";
import {
  createStartGuard,
  filterAccepted,
  hasActiveJobs,
  mergeFiles,
  moveItem,
  runStart,
  startEnabled,
  toolJobs,
} from "./toolPage.logic";

export interface ToolPageProps<K extends JobKind> {
  tool: K;
  options: JobOptions[K];
  accept?: readonly string[];
  canStart?: boolean;
  /** Why the screen keeps Start disabled, shown beside it; null when nothing is missing. */
  startReason?: string | null;
  fileDetail?: (path: string) => ReactNode;
  jobDetail?: (job: Job) => ReactNode;
  onFilesChange?: (files: readonly string[]) => void;
  reorderable?: boolean;
  children?: ReactNode;
}

export function ToolPage<K extends JobKind>({
  tool,
  options,
  accept,
  canStart = true,
  startReason = null,
  fileDetail,
  jobDetail,
  onFilesChange,
  reorderable = false,
  children,
}: ToolPageProps<K>) {
  const [files, setFiles] = useState<readonly string[]>([]);
  const [skipped, setSkipped] = useState(0);
  const [startError, setStartError] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const recursive = useSettingsStore((s) => s.recursiveFolders);
  const outputDir = useOutputDir();
  const jobs = useJobsStore(useShallow((s) => toolJobs(s.jobs, tool)));
  const sync = useJobsStore((s) => s.sync);
  const clearFinished = useJobsStore((s) => s.clearFinished);
  const guard = useMemo(createStartGuard, []);
  const alive = useRef(true);
  const jobList = useRef<HTMLUListElement>(null);
  const showNewest = useRef(false);

  // A page opened from further down a screen (a card of a grid) starts at the top
  // of its form, not at the job list below it.
  useLayoutEffect(scrollScreenToTop, []);

  // The jobs just started sit on top of the list; bring them into view once, unless
  // the pointer rests on the list: the user looks there and aims at a row's button.
  useEffect(() => {
    if (!showNewest.current || jobs.length === 0) return;
    showNewest.current = false;
    if (pointerRestsIn(jobList.current)) return;
    jobList.current?.firstElementChild?.scrollIntoView({ block: "nearest" });
  }, [jobs]);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const reportFiles = useRef(onFilesChange);
  reportFiles.current = onFilesChange;
  useEffect(() => {
    reportFiles.current?.(files);
  }, [files]);

  // Several additions may be in flight; each merges into the list as it
  // stands when its answer comes.
  const addPaths = useCallback(
    (paths: string[]) => {
      filesApi.expandInputs(paths, recursive).then(
        (expanded) => {
          if (!alive.current) return;
          const { kept, skipped: left } = filterAccepted(expanded, accept);
          setSkipped(left);
          setFiles((list) => mergeFiles(list, kept));
        },
        () => {},
      );
    },
    [recursive, accept],
  );

  const enabled = startEnabled({ files, outputDir, canStart, pending });
  const start = () => {
    if (!enabled || outputDir === null) return;
    const request = { tool, files, options, outputDir };
    void guard.run(async () => {
      setPending(true);
      setStartError(null);
      const error = await runStart(jobsApi, request, sync);
      if (!alive.current) return;
      setPending(false);
      if (error === null) {
        setFiles([]);
        showNewest.current = true;
      } else {
        setStartError(error);
      }
    });
  };

  return (
    <div className="space-y-4">
      <DropZone onPaths={addPaths} compact={files.length > 0} />
      {skipped > 0 && (
        <p role="status" className="text-sm text-warning" data-testid="skipped-note">
          {countText("files.skipped", skipped)}
        </p>
      )}
      <FileList
        files={files}
        onRemove={(path) => setFiles((list) => list.filter((p) => p !== path))}
        onClear={() => setFiles([])}
        detail={fileDetail}
        onMove={reorderable ? (from, to) => setFiles((list) => moveItem(list, from, to)) : undefined}
      />
      {children}
      <OutputFolderRow folder={outputDir} />
      {startError !== null && (
        <ErrorLine testId="start-error">{startError}</ErrorLine>
      )}
      {/* Stays at the bottom of the window while the lists above are taller than it. */}
      <div className="sticky bottom-0 z-10 -mx-2 flex items-center gap-2 border-t border-border bg-background px-2 py-3" data-testid="action-bar">
        <Button onClick={start} disabled={!enabled} data-testid="start">
          {textFor("actions.start")}
        </Button>
        {startReason !== null && (
          <p role="status" className="min-w-0 flex-1 text-sm text-danger" data-testid="start-reason">
            {startReason}
          </p>
        )}
        {hasActiveJobs(jobs) && (
          <Button variant="outline" onClick={() => void jobsApi.cancelAll().catch(() => {})}>
            {textFor("jobs.cancelAll")}
          </Button>
        )}
      </div>
      {jobs.length > 0 && (
        <Section
          title={textFor("jobs.title")}
          header={
            <div className="flex items-center justify-between border-b border-border px-3 py-2">
              <h2 className="text-sm font-semibold">{textFor("jobs.title")}</h2>
              <Button variant="link" onClick={clearFinished}>
                {textFor("jobs.clearFinished")}
              </Button>
            </div>
          }
        >
          <JobsSummary jobs={jobs} />
          <ul ref={jobList} className="divide-y divide-border [&>li]:scroll-mb-24" data-testid="job-list">
            {jobs.map((job) => (
              <JobRow key={job.id} job={job} detail={jobDetail} />
            ))}
          </ul>
        </Section>
      )}
    </div>
  );
}
