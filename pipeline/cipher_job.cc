// The job of one run: the key copy, the two names and what is opened.
#include "pipeline/cipher_job.h"

namespace tarvosen {

void reset_key_part(CipherJob& job) {
  job.active_key.book_name.clear();
  job.active_key.record_number = 0;
}

void load_key(CipherJob& job, const ActiveKey& active) {
  MasterKey& key = job.active_key.key;
  key.name = up_to_zero(active.key.name);
  for (int k = 1; k <= 10; ++k) {
    user_key(key, k) = up_to_zero(user_key(active.key, k));
  }
  key.fattening = active.key.fattening;
  key.disorder = active.key.disorder;
  key.disorder_sign = active.key.disorder_sign;
  key.disorder_point = active.key.disorder_point;
}

void set_names(CipherJob& job, const std::string& source,
               const std::string& destination) {
  reset_key_part(job);
  // The whole texts are kept: what the messages show is what is opened.
  job.source_name = source;
  job.source_path = source;
  job.destination_name = destination;
  job.destination_path = destination;
}

bool names_chosen(const CipherJob& job) {
  return job.source_path.has_value() && job.destination_path.has_value();
}

}  // namespace tarvosen
