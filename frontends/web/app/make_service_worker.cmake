# Writes the service worker: cmake -DTEMPLATE=.. -DOUTPUT=.. -DSITE=.. -DVERSION=.. "-DFILES=a;b" -P
# The cache's name is the version and a digest of the cached files, so that any change of a file
# makes a new cache, even within one version. Each file is named with the start of its own
# digest, by which the worker knows a copy of this version from an older one.
set(digest_input "")
set(quoted "")
foreach(file IN LISTS FILES)
  file(SHA256 ${SITE}/${file} file_digest)
  string(APPEND digest_input "${file} ${file_digest}\n")
  string(SUBSTRING ${file_digest} 0 16 short_digest)
  if(quoted)
    string(APPEND quoted ", ")
  endif()
  string(APPEND quoted "['${file}', '${short_digest}']")
endforeach()
string(SHA256 digest "${digest_input}")
string(SUBSTRING ${digest} 0 12 digest)
set(VORMIX_CACHE_VERSION "${VERSION}-${digest}")
set(VORMIX_CACHED_FILES "${quoted}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
