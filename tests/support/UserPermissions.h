#pragma once

// Makes this thread meet file permissions as a user does, even when the tests run as root
// (CI does): root's override of read, write and search permissions is given up. Returns false
// when that cannot be done.
bool meetFilePermissionsAsAUser();
