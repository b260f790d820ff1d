import { useEffect } from "react";
import { Route, Routes } from "react-router";
import { subscribe_local_executor, type LocalExecutorStatus } from "@/core/bridge";
import { notify } from "@/core/notify";
import { TooltipProvider } from "@/core/ui/tooltip";
import { Frame } from "./frame";
import { Redirect } from "./redirect";
import { PAGE_ROUTES, REDIRECT_ROUTES } from "./routes";

export function executor_notice(status: LocalExecutorStatus): void {
  if (status.status === "succeeded") notify.success(status.message || "本机发布完成");
  else if (status.status === "failed") notify.error(status.message || "本机发布失败");
}

/** Turns the local executor's final status into a notice, for as long as the app is mounted. */
function use_executor_notices(): void {
  useEffect(() => {
    let gone = false;
    let stop: (() => void) | null = null;
    subscribe_local_executor(executor_notice).then(
      (unsubscribe) => {
        // Unmounted before the shell confirmed: drop the subscription at once.
        if (gone) unsubscribe();
        else stop = unsubscribe;
      },
      () => {},
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
}

export function App() {
  use_executor_notices();
  return (
    <TooltipProvider delayDuration={300}>
      <Routes>
        <Route element={<Frame />}>
          <Route index element={<Redirect to="/dashboard" />} />
          {PAGE_ROUTES.map((route) => (
            <Route key={route.path} path={route.path} element={route.element} />
          ))}
          {REDIRECT_ROUTES.map((route) => (
            <Route key={route.path} path={route.path} element={<Redirect to={route.to} />} />
          ))}
          <Route path="*" element={<Redirect to="/dashboard" />} />
        </Route>
      </Routes>
    </TooltipProvider>
  );
}
