import { ArrowDown, ArrowUp, X } from "lucide-react";
import type { ReactNode } from "react";
import { Button, Section } from "../components/controls";
import { countText, textFor } from "../texts/texts.logic";
import { baseName } from "./toolPage.logic";

export function FileList({
  files,
  onRemove,
  onClear,
  detail,
  onMove,
}: {
  files: readonly string[];
  onRemove: (path: string) => void;
  onClear: () => void;
  detail?: (path: string) => ReactNode;
  onMove?: (from: number, to: number) => void;
}) {
  if (files.length === 0) return null;
  const title = textFor("files.title");
  return (
    <Section
      title={title}
      header={
        <div className="flex items-center justify-between border-b border-border px-3 py-2">
          <h2 className="text-sm font-semibold">
            {title} <span className="font-normal text-muted-foreground">· {countText("files.count", files.length)}</span>
          </h2>
          <Button variant="link" onClick={onClear}>
            {textFor("files.clear")}
          </Button>
        </div>
      }
    >
      <ul className="max-h-72 divide-y divide-border overflow-y-auto" data-testid="file-list">
        {files.map((path, index) => {
          const name = baseName(path);
          return (
            <li key={path} className="flex items-center gap-2 px-3 py-1.5 text-sm">
              <span className="min-w-0 flex-1 truncate" title={path} data-testid="file-name">
                {name}
              </span>
              {detail?.(path)}
              {onMove && (
                <>
                  <Button
                    variant="ghost"
                    aria-label={`${textFor("files.moveUp")} ${name}`}
                    disabled={index === 0}
                    onClick={() => onMove(index, index - 1)}
                  >
                    <ArrowUp size={14} aria-hidden="true" />
                  </Button>
                  <Button
                    variant="ghost"
                    aria-label={`${textFor("files.moveDown")} ${name}`}
                    disabled={index === files.length - 1}
                    onClick={() => onMove(index, index + 1)}
                  >
                    <ArrowDown size={14} aria-hidden="true" />
                  </Button>
                </>
              )}
              <Button variant="ghost" aria-label={`${textFor("files.remove")} ${name}`} onClick={() => onRemove(path)}>
                <X size={14} aria-hidden="true" />
              </Button>
            </li>
          );
        })}
      </ul>
    </Section>
  );
}
