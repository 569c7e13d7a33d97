import type { ReactNode } from "react";
import { X } from "lucide-react";
import { cn } from "../../components/cn";
import { Button } from "../../components/controls";

/** A thin bar across the window under the header, with an optional close cross at its right end. */
export function NoticeBar({
  className,
  onClose,
  closeLabel,
  children,
  testId,
}: {
  className: string;
  onClose?: () => void;
  closeLabel?: string;
  children: ReactNode;
  testId: string;
}) {
  return (
    <div role="status" className={cn("flex shrink-0 items-center gap-3 border-b border-border px-4 py-2 text-sm", className)} data-testid={testId}>
      {children}
      {onClose && (
        <Button variant="ghost" className="ml-auto" aria-label={closeLabel} title={closeLabel} onClick={onClose}>
          <X size={16} aria-hidden="true" />
        </Button>
      )}
    </div>
  );
}
