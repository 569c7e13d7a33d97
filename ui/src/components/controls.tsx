import type { ButtonHTMLAttributes, ReactNode } from "react";
import { cn } from "./cn";

type Variant = "primary" | "outline" | "ghost" | "link";

const VARIANTS: Record<Variant, string> = {
  primary: "bg-primary text-primary-foreground hover:bg-primary-hover px-4 py-2",
  outline: "border border-border bg-background hover:bg-muted px-3 py-1.5",
  ghost: "text-muted-foreground hover:bg-muted hover:text-foreground p-1.5",
  link: "text-primary underline-offset-2 hover:underline p-0",
};

export function Button({
  variant = "primary",
  className,
  type = "button",
  ...rest
}: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: Variant }) {
  return (
    <button
      type={type}
      className={cn(
        "inline-flex items-center gap-1.5 rounded-md text-sm font-medium transition-colors disabled:cursor-not-allowed disabled:opacity-50",
        VARIANTS[variant],
        className,
      )}
      {...rest}
    />
  );
}

/** A failure or problem line, announced to screen readers as soon as it shows. */
export function ErrorLine({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <p role="alert" className="text-sm text-danger" data-testid={testId}>
      {children}
    </p>
  );
}

/**
 * A thin bar exposed as a progress bar from 0 to 100; with a null value, a
 * full bar that pulses: working, with no figure to show.
 */
export function ProgressBar({ value, label }: { value: number | null; label: string }) {
  if (value === null) {
    return (
      <div role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={100} className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
        <div className="h-full w-full animate-pulse rounded-full bg-primary/60" data-working="" />
      </div>
    );
  }
  const percent = Math.round(Math.min(1, Math.max(0, value)) * 100);
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      className="h-1.5 w-full overflow-hidden rounded-full bg-muted"
    >
      <div className="h-full rounded-full bg-primary transition-[width]" style={{ width: `${percent}%` }} />
    </div>
  );
}

/** A bordered block named by its heading. */
export function Section({ title, header, children, className }: { title: string; header?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <section aria-label={title} className={cn("rounded-lg border border-border", className)}>
      {header}
      {children}
    </section>
  );
}

/**
 * A bordered block that opens with its title as a heading. Option panels of
 * the tool screens use the smaller title; a long panel spaces its rows out.
 */
export function TitledSection({
  title,
  children,
  smallTitle = false,
  loose = false,
}: {
  title: string;
  children: ReactNode;
  smallTitle?: boolean;
  loose?: boolean;
}) {
  return (
    <section aria-label={title} className={`${loose ? "space-y-4" : "space-y-3"} rounded-lg border border-border p-4`}>
      <h2 className={smallTitle ? "text-sm font-semibold" : "font-semibold"}>{title}</h2>
      {children}
    </section>
  );
}
