import { ErrorLine } from "../../components/controls";
import { textFor } from "../../texts/texts.logic";
import { recorderFailure, type RecorderTrouble } from "./failure.logic";

/**
 * A recorder failure in the user's words, with the folder that holds the parts of a
 * recording that could not be saved, and the native text under "Details" (see
 * recorderFailure).
 */
export function FailureLine({ failure }: { failure: RecorderTrouble }) {
  const { shown, kept, details } = recorderFailure(failure);
  return (
    <div className="space-y-1">
      <ErrorLine testId="recorder-failure">{shown}</ErrorLine>
      {kept !== null && <ErrorLine testId="recorder-kept-parts">{kept}</ErrorLine>}
      {details !== null && (
        <details className="text-xs" data-testid="recorder-failure-details">
          <summary className="cursor-pointer text-muted-foreground">{textFor("jobs.details")}</summary>
          <pre className="mt-1 max-h-40 select-text overflow-auto whitespace-pre-wrap break-words rounded bg-muted p-2 font-mono">
            {details}
          </pre>
        </details>
      )}
    </div>
  );
}
