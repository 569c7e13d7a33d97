import { friendlyError, rawErrorText } from "../../bridge/errors.logic";
import { ErrorLine } from "../../components/controls";
import { textFor } from "../../texts/texts.logic";

/**
 * A recorder failure in the user's words; when those are only the general
 * "something went wrong", the native text itself under "Details".
 */
export function FailureLine({ failure }: { failure: string }) {
  const shown = friendlyError(failure);
  return (
    <div className="space-y-1">
      <ErrorLine testId="recorder-failure">{shown}</ErrorLine>
      {shown === textFor("errors.generic") && (
        <details className="text-xs" data-testid="recorder-failure-details">
          <summary className="cursor-pointer text-muted-foreground">{textFor("jobs.details")}</summary>
          <pre className="mt-1 max-h-40 select-text overflow-auto whitespace-pre-wrap break-words rounded bg-muted p-2 font-mono">
            {rawErrorText(failure)}
          </pre>
        </details>
      )}
    </div>
  );
}
