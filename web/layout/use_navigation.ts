import { useCallback, useMemo } from "react";
import { useLocation, useNavigate } from "react-router";

export type Navigation = {
  push: (path: string) => void;
  replace: (path: string) => void;
  back: () => void;
  current_path: string;
};

export function use_navigation(): Navigation {
  const navigate = useNavigate();
  const location = useLocation();
  const push = useCallback((path: string) => void navigate(path), [navigate]);
  const replace = useCallback((path: string) => void navigate(path, { replace: true }), [navigate]);
  const back = useCallback(() => void navigate(-1), [navigate]);
  return useMemo(
    () => ({ push, replace, back, current_path: location.pathname }),
    [push, replace, back, location.pathname],
  );
}
