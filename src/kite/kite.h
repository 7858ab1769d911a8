// kite: a small HTTP request library on libcurl. Include this for all of it.
#pragma once

#include "kite/client.h"
#include "kite/cookie.h"
#include "kite/cookie_jar.h"
#include "kite/header.h"
#include "kite/request.h"
#include "kite/response.h"
#include "kite/url.h"
#include "kite/value.h"
