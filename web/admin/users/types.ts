export type UserStatus = "active" | "disabled";

/** A row of GET /users. */
export type AdminUser = {
  id: string;
  phone: string;
  nickname: string | null;
  roles: string[];
  status: UserStatus;
  is_protected: boolean;
  created_at: string;
};

/** A row of GET /roles. */
export type Role = {
  id: string;
  code: string;
  name: string;
  description: string | null;
  is_builtin: boolean;
  permissions: string[];
  created_at: string;
};

export type PermissionEntry = { code: string; name: string };

/** One module of the catalogue from GET /permissions. */
export type PermissionModule = {
  module: string;
  module_name: string;
  permissions: PermissionEntry[];
};
